# Writes the package's distribution.ini with its package public key. Run with cmake -P.
#   INPUT, OUTPUT, VEXO_INSTALLER_NAME  the template, the file, the installer's name
#   VEXO_PACKAGE_PUBLIC_KEY             the maker's public key(s); when empty, the public key of
#   KEY_DIR, VEXO_ADMIN                 a pair made once with vexo-admin keygen in KEY_DIR
foreach(var INPUT OUTPUT VEXO_INSTALLER_NAME KEY_DIR VEXO_ADMIN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MakeDistribution.cmake needs -D${var}=...")
    endif()
endforeach()
if(VEXO_PACKAGE_PUBLIC_KEY STREQUAL "")
    set(private ${KEY_DIR}/package-signing.pem)
    set(public ${KEY_DIR}/package-signing.pub)
    if(NOT EXISTS ${private} OR NOT EXISTS ${public})
        file(REMOVE ${private} ${public})
        file(MAKE_DIRECTORY ${KEY_DIR})
        execute_process(COMMAND ${VEXO_ADMIN} keygen ${private} ${public}
            RESULT_VARIABLE rc OUTPUT_QUIET)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "vexo-admin keygen failed")
        endif()
    endif()
    file(STRINGS ${public} VEXO_PACKAGE_PUBLIC_KEY LIMIT_COUNT 1)
endif()
if(NOT VEXO_PACKAGE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+([ ,]+[0-9A-Fa-f]+)*$")
    message(FATAL_ERROR "The package public key must be hex digits: ${VEXO_PACKAGE_PUBLIC_KEY}")
endif()
configure_file(${INPUT} ${OUTPUT} @ONLY NEWLINE_STYLE UNIX)
# Newer than what it was made from, also when its text did not change.
file(TOUCH ${OUTPUT})
