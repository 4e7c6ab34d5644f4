// Gives every library target at least one source, so that a folder whose code has not been
// written yet still configures and links.
