# Installs the build into a temporary root (DESTDIR) and builds the Debian
# package, then checks that both hold the executable, the launcher entry, the
# AppStream metainfo and the hicolor icons, and that the launcher entry's
# Exec names the installed executable. Run by ctest with -DBUILD_DIR and -DWORK_DIR.
set(expected
  usr/bin/velmora-mail
  usr/share/applications/com.velmora.mail.desktop
  usr/share/metainfo/com.velmora.mail.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/com.velmora.mail.svg)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/com.velmora.mail.png)
endforeach()

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/root")

# 1. cmake --install with DESTDIR.
set(ENV{DESTDIR} "${WORK_DIR}/root")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
unset(ENV{DESTDIR})
if(NOT status EQUAL 0)
  fail("install into DESTDIR failed:\n" "${out}")
endif()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${WORK_DIR}/root/${path}")
    fail("the install lacks /${path}")
  endif()
endforeach()
execute_process(COMMAND test -x "${WORK_DIR}/root/usr/bin/velmora-mail" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("/usr/bin/velmora-mail is not executable")
endif()
file(STRINGS "${WORK_DIR}/root/usr/share/applications/com.velmora.mail.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=velmora-mail")
  fail("the launcher entry runs '${exec}', not the installed velmora-mail")
endif()
file(GLOB_RECURSE stray RELATIVE "${WORK_DIR}/root" "${WORK_DIR}/root/*")
list(REMOVE_ITEM stray ${expected})
if(stray)
  fail("the install holds files nobody asked for: ${stray}")
endif()

# 2. The Debian package, listed with dpkg-deb.
execute_process(COMMAND cpack -G DEB -B "${WORK_DIR}/deb" --config "${BUILD_DIR}/CPackConfig.cmake"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  fail("cpack -G DEB failed:\n" "${out}")
endif()
file(GLOB debs "${WORK_DIR}/deb/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  fail("expected one .deb in ${WORK_DIR}/deb, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb --contents ${debs} RESULT_VARIABLE status OUTPUT_VARIABLE contents ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("dpkg-deb --contents failed: ${err}")
endif()
foreach(path IN LISTS expected)
  string(FIND "${contents}" " ./${path}\n" at)
  if(at EQUAL -1)
    fail("the package lacks /${path}; dpkg-deb --contents lists:\n" "${contents}")
  endif()
endforeach()
execute_process(COMMAND dpkg-deb --field ${debs} Package Version Depends OUTPUT_VARIABLE fields)
foreach(needed "Package: velmora-mail" "Version: 1.0.0" "libgtk-3-0" "libwebkit2gtk-4.1-0" "libsodium23")
  string(FIND "${fields}" "${needed}" at)
  if(at EQUAL -1)
    fail("the package's control fields lack '${needed}':\n" "${fields}")
  endif()
endforeach()
message(STATUS "${debs}:\n${contents}\n${fields}")
