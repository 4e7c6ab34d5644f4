// Temporary files of a run.
#pragma once

#include <string>

// Creates a new empty file "<temporary folder>/<3 random small letters or digits><hex>.TMP"
// and returns its path; empty text when it cannot be created. Nothing deletes it later.
std::u16string CreateTempFile();
