# Install-time, before anything is copied: the command links and the desktop
# entry name the install folder chosen at configure time, so an install
# elsewhere would leave them pointing at nothing.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL configured_install_folder)
  message(FATAL_ERROR "The install folder is chosen when configuring: "
    "cmake -S . -B build -DCMAKE_INSTALL_PREFIX=${CMAKE_INSTALL_PREFIX}")
endif()
