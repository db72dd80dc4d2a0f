# What `cmake --install` puts in place and how CPack splits it into .deb packages.
#   libzeze4          the headless layers (core to publish, the controls' QtCore half)
#   libzeze-widgets4  the Qt Widgets controls and dialogs (when built)
#   libzeze-dev       headers, CMake package (find_package(Zeze)), pkg-config files
#   zeze-templates    the shipped web templates (architecture all)
#   zezetool, zeze-capture, zeze-edit  the hosts
# Packages are meant to be made from a ZEZE_SHARED_LIBS=ON build (scripts/test-packages).

# Headers a host never needs: the database's stores and the HTML parser's wrapper
# (scripts/mark-exports reads this line).
set(ZEZE_INTERNAL_HEADERS "^(db/stores/|core/HtmlParse\\.h$)")

set(_zeze_headless zeze_core zeze_playout zeze_model zeze_directory zeze_db zeze_audio zeze_publish
                   zeze_controls_core)
set(_zeze_widgets)
if(ZEZE_BUILD_WIDGETS)
  set(_zeze_widgets zeze_controls zeze_dialogs)
endif()

# Zeze::<Name> for each layer.
set(_zeze_export_names
  zeze_core Core zeze_playout Playout zeze_model Model zeze_directory Directory zeze_components Components
  zeze_db Db zeze_audio Audio zeze_publish Publish zeze_controls_core ControlsCore
  zeze_controls Controls zeze_dialogs Dialogs)
while(_zeze_export_names)
  list(POP_FRONT _zeze_export_names _t _n)
  if(TARGET ${_t})
    set_target_properties(${_t} PROPERTIES EXPORT_NAME ${_n})
  endif()
endwhile()

install(TARGETS ${_zeze_headless} zeze_components EXPORT ZezeTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
if(_zeze_widgets)
  install(TARGETS ${_zeze_widgets} EXPORT ZezeTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT widgets NAMELINK_COMPONENT dev
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()

# Public headers under include/zeze/, in the folders they include each other by.
file(GLOB_RECURSE _zeze_headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h)
foreach(_h ${_zeze_headers})
  if(_h MATCHES "${ZEZE_INTERNAL_HEADERS}")
    continue()
  endif()
  if(NOT ZEZE_BUILD_WIDGETS AND (_h MATCHES "/widgets/" OR _h MATCHES "^dialogs/"))
    continue()
  endif()
  get_filename_component(_dir ${_h} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${_h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeze/${_dir} COMPONENT dev)
endforeach()

# CMake package: find_package(Zeze [COMPONENTS Widgets]).
include(CMakePackageConfigHelpers)
set(ZEZE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zeze)
install(EXPORT ZezeTargets NAMESPACE Zeze:: DESTINATION ${ZEZE_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZezeConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/ZezeConfig.cmake INSTALL_DESTINATION ${ZEZE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZezeConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZezeConfig.cmake ${PROJECT_BINARY_DIR}/ZezeConfigVersion.cmake
        DESTINATION ${ZEZE_CMAKE_DIR} COMPONENT dev)

# pkg-config: one file per layer (zeze-core.pc ... zeze-dialogs.pc) and zeze.pc
# for the headless whole.
set(_zeze_pc
  zeze_core     zeze-core     "Qt6Core" "libsodium libxml-2.0"
  zeze_playout  zeze-playout  "zeze-core" "libavformat libavcodec libavutil libswresample libavfilter"
  zeze_model    zeze-model    "zeze-core zeze-playout" ""
  zeze_directory zeze-directory "zeze-model zeze-playout" ""
  zeze_db       zeze-db       "zeze-directory zeze-model zeze-playout Qt6Sql" "sqlite3"
  zeze_audio    zeze-audio    "zeze-model zeze-playout" "libavformat libavcodec libavutil libswresample libavfilter libzip"
  zeze_publish  zeze-publish  "zeze-db zeze-audio" "libcurl"
  zeze_controls_core zeze-controls-core "zeze-publish zeze-audio Qt6Core Qt6Sql" ""
  zeze_controls zeze-controls "zeze-controls-core Qt6Widgets" ""
  zeze_dialogs  zeze-dialogs  "zeze-controls Qt6Widgets" "")
while(_zeze_pc)
  list(POP_FRONT _zeze_pc _t _pc _req _priv)
  if(NOT TARGET ${_t})
    continue()
  endif()
  set(ZEZE_PC_NAME ${_pc})
  set(ZEZE_PC_LIB ${_t})
  set(ZEZE_PC_REQUIRES "${_req}")
  if(ZEZE_SHARED_LIBS)
    set(ZEZE_PC_REQUIRES_PRIVATE "${_priv}")
  else()
    set(ZEZE_PC_REQUIRES "${_req} ${_priv}")
    set(ZEZE_PC_REQUIRES_PRIVATE "")
  endif()
  string(REPLACE " " ", " ZEZE_PC_REQUIRES "${ZEZE_PC_REQUIRES}")
  string(REGEX REPLACE ", $" "" ZEZE_PC_REQUIRES "${ZEZE_PC_REQUIRES}")
  string(REPLACE " " ", " ZEZE_PC_REQUIRES_PRIVATE "${ZEZE_PC_REQUIRES_PRIVATE}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zeze-layer.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${_pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${_pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endwhile()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeze.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/zeze.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/zeze.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# The hosts. (zezetool's man page and completion are installed by its own folder.)
install(TARGETS zezetool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zezetool)
# The web templates the hosts copy into a new newsroom (found by ShippedTemplatesFolder
# as ../share/zeze/templates beside the program).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/templates/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zeze/templates
        COMPONENT templates)
install(TARGETS zeze-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT capture)
# Manual pages written by hand (scripts/test-packages holds them to the --help options).
function(zeze_man page component)
  set(_gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  configure_file(${PROJECT_SOURCE_DIR}/share/man/${page} ${PROJECT_BINARY_DIR}/man/${page} COPYONLY)
  execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/man/${page})
  install(FILES ${_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
zeze_man(zeze-capture.1 capture)
if(TARGET zeze-edit)
  set(_app org.zeze.ZezeEdit)
  install(TARGETS zeze-edit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT edit)
  zeze_man(zeze-edit.1 edit)
  install(FILES ${PROJECT_SOURCE_DIR}/share/applications/${_app}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT edit)
  install(FILES ${PROJECT_SOURCE_DIR}/share/icons/${_app}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT edit)
  install(FILES ${PROJECT_SOURCE_DIR}/share/metainfo/${_app}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT edit)
endif()

include(cmake/ZezePackaging.cmake)
