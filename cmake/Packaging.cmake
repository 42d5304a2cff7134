# The release archive (cpack -G TGZ): one folder players unpack anywhere they
# can write and run from there, with no install step and no root; the
# launcher keeps the game next to itself. share/ holds the icon and the
# AppStream metainfo that "launcher --install-desktop-entry" puts into the
# player's own data folders.
# The metainfo and the icon are prepared with the launcher (src/app/launcher).
install(TARGETS launcher RUNTIME DESTINATION .)
# The news view's web engine sits beside the launcher, where the window looks
# for it; an archive without it shows the view's own pages instead.
if(TARGET launcher_news_web)
  install(TARGETS launcher_news_web LIBRARY DESTINATION .)
endif()
# The Windows archive (cpack -G ZIP) is launcher.exe alone: linked
# statically, it needs no DLL but Windows' own, and a Windows desktop takes no
# desktop entry or metainfo.
if(NOT WIN32)
  install(FILES ${LAUNCHER_METAINFO} DESTINATION share/metainfo)
endif()
if(LAUNCHER_ICON)
  install(FILES ${LAUNCHER_ICON} DESTINATION share/icons/hicolor/256x256/apps RENAME ${LAUNCHER_DESKTOP_ID}.png)
endif()

set(CPACK_PACKAGE_NAME ostrand-launcher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # Without its symbols the static launcher is a fraction of the size.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_FILE_NAME ostrand-launcher-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME ostrand-launcher-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
