# Windows resources: the icon and the version information every Windows binary of ours carries.
# The icon is made from the instrument's picture by tools/package.sh into <build>/icon before the
# Windows build configures; without it the binaries carry the version information only.
set(VELDRIN_WINDOWS_ICON_PNG "${CMAKE_BINARY_DIR}/icon/oa-veldrin.png")
set(VELDRIN_WINDOWS_ICON_ICO "${CMAKE_BINARY_DIR}/icon/oa-veldrin.ico")
# For the framework's own resource file of the Standalone (version information and icon).
set(VELDRIN_ICON_ARGUMENTS)
if(EXISTS "${VELDRIN_WINDOWS_ICON_PNG}")
    set(VELDRIN_ICON_ARGUMENTS ICON_BIG "${VELDRIN_WINDOWS_ICON_PNG}")
endif()

# A resource file of version information for one more binary (a DLL or a program).
function(veldrin_add_version_resource target description file_name type)
    set(VELDRIN_RC_DESCRIPTION "${description}")
    set(VELDRIN_RC_FILE "${file_name}")
    set(VELDRIN_RC_TYPE "${type}")
    set(VELDRIN_RC_ICON "")
    if(EXISTS "${VELDRIN_WINDOWS_ICON_ICO}")
        set(VELDRIN_RC_ICON "1 ICON \"${VELDRIN_WINDOWS_ICON_ICO}\"")
    endif()
    set(rc "${CMAKE_BINARY_DIR}/resources/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
endfunction()
