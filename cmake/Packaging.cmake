# Installation and the Debian package.
#
#   cmake --install build --prefix P    P/bin/vtx, the issue folder under P/lib/vtx/issue,
#                                       the man page, the desktop entry and its icon
#   cpack --config build/CPackConfig.cmake -B build    build/vtx_<version>_<arch>.deb
#
# The issue folder holds the picture viewer, an executable, so it goes where program
# files that depend on the architecture go, not under share/.
include(GNUInstallDirs)

set(VTX_INSTALL_ISSUEDIR lib/vtx/issue CACHE STRING
  "Where the issue folder is installed, relative to the prefix")
foreach(dir CMAKE_INSTALL_BINDIR VTX_INSTALL_ISSUEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix: the reader finds its issue "
                        "folder from its own place, wherever the prefix is")
  endif()
endforeach()
# The program finds its issue folder relative to its own file, so the build tree, any
# prefix and an unpacked package all work: "issue" beside it, or this path from bin/.
file(RELATIVE_PATH VTX_ISSUE_FROM_BIN
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${VTX_INSTALL_ISSUEDIR})
# Where /proc is missing the program cannot find its own file; it then takes the issue
# folder under the prefix the build was configured for, or else under the package's.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(VTX_ISSUE_INSTALLED
  "${CMAKE_INSTALL_PREFIX}/${VTX_INSTALL_ISSUEDIR}"
  "${CPACK_PACKAGING_INSTALL_PREFIX}/${VTX_INSTALL_ISSUEDIR}")
list(REMOVE_DUPLICATES VTX_ISSUE_INSTALLED)
list(JOIN VTX_ISSUE_INSTALLED "\",\"" VTX_ISSUE_INSTALLED)
target_compile_definitions(vtx_front PRIVATE
  VTX_VERSION="${PROJECT_VERSION}" VTX_ISSUE_FROM_BIN="${VTX_ISSUE_FROM_BIN}"
  VTX_ISSUE_INSTALLED="${VTX_ISSUE_INSTALLED}")

set(VTX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VTX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VTX_PACKAGING_OUT})

# The man page and the changelog, compressed the way Debian ships them (gzip -9n:
# no name or time stamp inside, so the same sources give the same bytes).
find_program(GZIP_PROGRAM gzip REQUIRED)
# The man page names the version in its title line; keep the two together.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VTX_PACKAGING_DIR}/vtx.1)
file(STRINGS ${VTX_PACKAGING_DIR}/vtx.1 VTX_MAN_TITLE REGEX "^\\.TH ")
if(NOT VTX_MAN_TITLE MATCHES "\"vtx ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/vtx.1: the .TH line must name \"vtx ${PROJECT_VERSION}\"")
endif()
configure_file(${VTX_PACKAGING_DIR}/changelog.in ${VTX_PACKAGING_OUT}/changelog @ONLY)
set(VTX_COMPRESSED)
foreach(pair "${VTX_PACKAGING_DIR}/vtx.1:vtx.1.gz" "${VTX_PACKAGING_OUT}/changelog:changelog.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 src)
  list(GET pair 1 out)
  add_custom_command(
    OUTPUT ${VTX_PACKAGING_OUT}/${out}
    COMMAND ${GZIP_PROGRAM} -9n -c ${src} > ${VTX_PACKAGING_OUT}/${out}
    DEPENDS ${src}
    COMMENT "Compressing ${out}")
  list(APPEND VTX_COMPRESSED ${VTX_PACKAGING_OUT}/${out})
endforeach()

# The desktop icon: the magazine's "v" from the main menu's logo, drawn cell by cell.
set(VTX_ICON_SIZES 48 128)
set(VTX_ICONS)
foreach(size ${VTX_ICON_SIZES})
  set(icon ${VTX_PACKAGING_OUT}/icon-${size}/vtx.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VTX_PACKAGING_OUT}/icon-${size}
    COMMAND vtx_icon ${PROJECT_SOURCE_DIR}/issue/art/mainmenu.bin 3 15 9 9 ${size} ${icon}
    DEPENDS vtx_icon ${PROJECT_SOURCE_DIR}/issue/art/mainmenu.bin
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND VTX_ICONS ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vtx_packaging_files ALL DEPENDS ${VTX_COMPRESSED} ${VTX_ICONS})

install(TARGETS vtx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vtx_viewer RUNTIME DESTINATION ${VTX_INSTALL_ISSUEDIR})
# The music, the articles and the eight pictures VTX5.DAT to VTX12.DAT.
set(VTX_ISSUE_FILES ${VTX_ISSUE_DIR}/VTX1.DAT ${VTX_ISSUE_DIR}/VTX2.DAT)
foreach(n RANGE 5 12)
  list(APPEND VTX_ISSUE_FILES ${VTX_ISSUE_DIR}/VTX${n}.DAT)
endforeach()
install(FILES ${VTX_ISSUE_FILES} DESTINATION ${VTX_INSTALL_ISSUEDIR})
install(FILES ${VTX_PACKAGING_OUT}/vtx.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VTX_PACKAGING_DIR}/vtx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VTX_PACKAGING_DIR}/copyright ${VTX_PACKAGING_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vtx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vantorix <vtx@vantorix.example>")
# The licence: MIT, for the program and the issue's content alike (LICENSE; the package
# carries it as share/doc/vtx/copyright, in Debian's machine-readable form).
set(CPACK_PACKAGE_VENDOR "the vtx authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader of issue ten of the text-mode disk magazine vantorix")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vtx shows issue ten of vantorix, a text-mode PC disk magazine, exactly as it
looked on a DOS colour text screen: an 80x25 screen of code page 437 art,
three pull-down menus of articles, a reader with a read percentage, and a
four-channel ProTracker tune playing in the background.
.
It runs in any terminal of 80 columns and 25 rows or more. The program and
the issue's content are free under the MIT licence.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Linked libraries are found by dpkg-shlibdeps; SDL2 and libxmp are opened only when
# music is chosen, so nothing links them and they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libxmp4")
# The terminal descriptions beyond the common ones (kitty, foot, alacritty, st, ...);
# without them the reader draws with a built-in description.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
include(CPack)
