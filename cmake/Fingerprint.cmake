# Writes OUTPUT, a header holding NAME: one SHA-256 over the files in
# SOURCES (a list separated by "|"), each by its name and its bytes. The
# header is rewritten only when the fingerprint changes, so what includes it
# is rebuilt only then.
#   cmake -DOUTPUT=... -DNAME=... -DSOURCES="a|b|c" -P Fingerprint.cmake
string(REPLACE "|" ";" files "${SOURCES}")
list(SORT files)
set(all "")
foreach(file IN LISTS files)
  file(SHA256 "${file}" hash)
  get_filename_component(name "${file}" NAME)
  string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 fingerprint "${all}")
set(text "#pragma once\n\n// Made at build time from the sources named in its rule; changes with any of them.\ninline constexpr char ${NAME}[] = \"${fingerprint}\";\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
