# Turns the files named in res/resources.list into a C++ source that holds their bytes.
# Run by the build: cmake -DLIST=<resources.list> -DOUT=<generated .cpp> -P embed-resources.cmake
file(STRINGS "${LIST}" lines)
get_filename_component(dir "${LIST}" DIRECTORY)
set(arrays "")
set(table "")
set(n 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  separate_arguments(parts UNIX_COMMAND "${line}")
  list(GET parts 0 id)
  list(GET parts 1 type)
  list(GET parts 2 name)
  file(READ "${dir}/${name}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "alignas(8) const uint8_t kData${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {${id}, u\"${type}\", kData${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}.tmp"
  "// Generated from res/resources.list by res/embed-resources.cmake; do not edit.\n"
  "#include \"platform/posix/ui_resource_table.h\"\n\nnamespace platform {\nnamespace {\n"
  "${arrays}}  // namespace\n\n"
  "const EmbeddedResource kEmbeddedResources[] = {\n${table}    {0, nullptr, nullptr, 0}};\n"
  "\n}  // namespace platform\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
