# CPack: one .deb per component (see cmake/ZezeInstall.cmake), Depends from
# dpkg-shlibdeps plus each package's own siblings at the same version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zeze)
set(CPACK_PACKAGE_VENDOR "Zeze")
set(CPACK_PACKAGE_CONTACT "Zeze developers <packages@zeze.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://zeze.invalid/")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries are found in the staging tree; their Depends come from the
# component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library packages run ldconfig by trigger; CPack's own postinst/postrm would
# call it directly, so theirs are replaced by scripts that do nothing else.
set(_zeze_ldconfig ${PROJECT_SOURCE_DIR}/share/packaging/ldconfig)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENTS_ALL runtime dev templates zezetool capture)
if(ZEZE_BUILD_WIDGETS)
  list(APPEND CPACK_COMPONENTS_ALL widgets edit)
endif()

set(_soname ${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzeze${_soname})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_zeze_ldconfig}/triggers ${_zeze_ldconfig}/postinst ${_zeze_ldconfig}/postrm)
# Qt SQL loads its drivers as plugins, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Zeze newsroom core - runtime libraries
The core engine of a radio-station newsroom system: the news database on
SQLite or PostgreSQL, audio items linked to playout carts, bulletins, web
publishing and audio export.")

set(CPACK_DEBIAN_WIDGETS_PACKAGE_NAME libzeze-widgets${_soname})
set(CPACK_DEBIAN_WIDGETS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_WIDGETS_PACKAGE_CONTROL_EXTRA ${_zeze_ldconfig}/triggers ${_zeze_ldconfig}/postinst ${_zeze_ldconfig}/postrm)
set(CPACK_COMPONENT_WIDGETS_DEPENDS runtime)
set(CPACK_COMPONENT_WIDGETS_DESCRIPTION "Zeze newsroom core - Qt Widgets controls and dialogs
The story list, bulletin, story image controls and the settings dialogs of the
Zeze newsroom core, for host applications that embed them.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzeze-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "qt6-base-dev")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
if(ZEZE_BUILD_WIDGETS)
  list(APPEND CPACK_COMPONENT_DEV_DEPENDS widgets)
endif()
set(CPACK_COMPONENT_DEV_DESCRIPTION "Zeze newsroom core - development files
Headers, the CMake package (find_package(Zeze)) and pkg-config files for
host applications of the Zeze newsroom core.")

set(CPACK_DEBIAN_TEMPLATES_PACKAGE_NAME zeze-templates)
set(CPACK_DEBIAN_TEMPLATES_PACKAGE_SECTION web)
set(CPACK_DEBIAN_TEMPLATES_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_TEMPLATES_DESCRIPTION "Zeze newsroom web templates
The HTML templates for stories and bulletins that zezetool and zeze-edit copy
into a new newsroom, so that its first web publish works.")

set(CPACK_DEBIAN_ZEZETOOL_PACKAGE_NAME zezetool)
set(CPACK_DEBIAN_ZEZETOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_ZEZETOOL_DEPENDS runtime templates)
set(CPACK_COMPONENT_ZEZETOOL_DESCRIPTION "Zeze newsroom command-line tool
Administration, scripting, publishing and export for a Zeze newsroom
database.")

set(CPACK_DEBIAN_CAPTURE_PACKAGE_NAME zeze-capture)
set(CPACK_DEBIAN_CAPTURE_PACKAGE_SECTION net)
set(CPACK_COMPONENT_CAPTURE_DEPENDS runtime)
set(CPACK_COMPONENT_CAPTURE_DESCRIPTION "Zeze newsroom feed capture
Files the items of RSS and Atom feed subscriptions as stories in a Zeze
newsroom database.")

set(CPACK_DEBIAN_EDIT_PACKAGE_NAME zeze-edit)
set(CPACK_DEBIAN_EDIT_PACKAGE_SECTION editors)
set(CPACK_COMPONENT_EDIT_DEPENDS runtime widgets templates)
set(CPACK_COMPONENT_EDIT_DESCRIPTION "Zeze newsroom desktop editor
Writes and files stories, builds bulletins and publishes them from a Zeze
newsroom database.")

# Every package carries its copyright and changelog (gzip -n, so builds match).
foreach(_c ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${_c} _C)
  set(_pkg ${CPACK_DEBIAN_${_C}_PACKAGE_NAME})
  set(_doc ${PROJECT_BINARY_DIR}/packaging/doc/${_pkg})
  file(MAKE_DIRECTORY ${_doc})
  configure_file(${PROJECT_SOURCE_DIR}/share/packaging/changelog ${_doc}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${_doc}/changelog)
  install(FILES ${PROJECT_SOURCE_DIR}/share/packaging/copyright ${_doc}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_pkg} COMPONENT ${_c})
endforeach()

include(CPack)
