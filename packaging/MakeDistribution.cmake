# Writes the package's distribution.ini with its package public key. Run with cmake -P.
#   INPUT, OUTPUT, VEXO_INSTALLER_NAME  the template, the file, the installer's name
#   VEXO_PACKAGE_PUBLIC_KEY             the maker's public key(s), as the build resolved them
foreach(var INPUT OUTPUT VEXO_INSTALLER_NAME VEXO_PACKAGE_PUBLIC_KEY)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MakeDistribution.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT VEXO_PACKAGE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+([ ,]+[0-9A-Fa-f]+)*$")
    message(FATAL_ERROR "The package public key must be hex digits: ${VEXO_PACKAGE_PUBLIC_KEY}")
endif()
configure_file(${INPUT} ${OUTPUT} @ONLY NEWLINE_STYLE UNIX)
# Newer than what it was made from, also when its text did not change.
file(TOUCH ${OUTPUT})
