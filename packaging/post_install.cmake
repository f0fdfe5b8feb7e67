# Install-time, once every file is in place: registers the suite on this
# machine (registry values and service through zentrik-setup, the link
# handler through the desktop database). A staged install (DESTDIR) is not
# this machine's; it only says what to run where the files will live.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged in $ENV{DESTDIR}; where it lands, run: ${CMAKE_INSTALL_PREFIX}/zentrik-setup install")
  return()
endif()

execute_process(COMMAND ${CMAKE_INSTALL_PREFIX}/zentrik-setup install RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CMAKE_INSTALL_PREFIX}/zentrik-setup install failed (${status})")
endif()

find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
  execute_process(COMMAND ${update_desktop_database} -q ${desktop_folder} COMMAND_ERROR_IS_FATAL ANY)
else()
  message(WARNING "update-desktop-database (desktop-file-utils) is missing: "
    "zeltgateway: links open nothing until it has run on ${desktop_folder}")
endif()
