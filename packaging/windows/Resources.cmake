# Windows resources: the icon and the version information every Windows binary of ours carries.
# The icon is made from the instrument's picture by tools/package.sh into <build>/icon before the
# Windows build configures; without it the binaries carry the version information only.
set(VELDRIN_WINDOWS_ICON_PNG "${CMAKE_BINARY_DIR}/icon/oa-veldrin.png")
set(VELDRIN_WINDOWS_ICON_ICO "${CMAKE_BINARY_DIR}/icon/oa-veldrin.ico")
# The framework's own icon argument is left out: with it, the VST3 bundle's post-build step runs
# Windows' `attrib`, which a cross-build does not have. The icon reaches each binary through a
# resource file of ours instead (below, and veldrin_add_icon_resource for the Standalone, whose
# version information the framework's resource file already carries).
set(VELDRIN_ICON_ARGUMENTS)

# The icon alone, for a binary whose version information comes from the framework.
function(veldrin_add_icon_resource target)
    if(EXISTS "${VELDRIN_WINDOWS_ICON_ICO}")
        set(rc "${CMAKE_BINARY_DIR}/resources/${target}-icon.rc")
        file(WRITE "${rc}" "IDI_ICON1 ICON \"${VELDRIN_WINDOWS_ICON_ICO}\"\n")
        target_sources(${target} PRIVATE "${rc}")
    endif()
endfunction()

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
