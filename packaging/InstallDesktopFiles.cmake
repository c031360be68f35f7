# Part of the install step (see CMakeLists.txt, which sets DESKTOP_FILES_TOOL,
# DESKTOP_FILES_WORK, DOCUMENT_ICON, APP_ICON, INSTALL_BINDIR and
# INSTALL_DATADIR before this runs). The desktop entry names the program where
# it is installed, which only the install step knows: a prefix given to
# `cmake --install --prefix` or the package's /usr.
if(IS_ABSOLUTE "${INSTALL_BINDIR}")
  set(program "${INSTALL_BINDIR}/lumigrove")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${INSTALL_BINDIR}/lumigrove")
endif()
# A folder of its own for each destination: installs into two prefixes may
# run at once.
string(MD5 key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staging "${DESKTOP_FILES_WORK}/${key}")
file(REMOVE_RECURSE "${staging}")
execute_process(COMMAND "${DESKTOP_FILES_TOOL}" "${staging}" "${program}" "${DOCUMENT_ICON}" "${APP_ICON}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Writing the desktop files failed")
endif()
file(INSTALL "${staging}/" DESTINATION "${CMAKE_INSTALL_PREFIX}/${INSTALL_DATADIR}")
file(REMOVE_RECURSE "${staging}")
