# The maker's package public key(s): built into the program's defaults and written into the
# package's distribution.ini, so that every copy takes only the maker's catalogue packages unless
# an administrator writes PackagePublicKey=none. A maker's build names its own
# (-DVEXO_PACKAGE_PUBLIC_KEY=HEX[,HEX]); without it the build makes a throwaway pair once in
# packaging/keys/ with openssl, whose private key never leaves the build folder and signs the
# tests' and demos' update sites: never ship such a build.
set(VEXO_PACKAGE_PUBLIC_KEY "" CACHE STRING "Hex Ed25519 public key(s) of the package signer")
set(VEXO_PACKAGE_KEY_DIR ${CMAKE_BINARY_DIR}/packaging/keys)
set(VEXO_PACKAGE_SIGNING_KEY)
set(VEXO_BUILT_IN_PACKAGE_KEY "${VEXO_PACKAGE_PUBLIC_KEY}")
if(VEXO_PACKAGE_PUBLIC_KEY STREQUAL "")
    set(private ${VEXO_PACKAGE_KEY_DIR}/package-signing.pem)
    set(public ${VEXO_PACKAGE_KEY_DIR}/package-signing.pub)
    if(NOT EXISTS ${private} OR NOT EXISTS ${public})
        find_program(VEXO_OPENSSL openssl REQUIRED)
        file(REMOVE ${private} ${public})
        file(MAKE_DIRECTORY ${VEXO_PACKAGE_KEY_DIR})
        execute_process(COMMAND ${VEXO_OPENSSL} genpkey -algorithm ed25519 -out ${private}
            RESULT_VARIABLE made OUTPUT_QUIET)
        execute_process(COMMAND ${VEXO_OPENSSL} pkey -in ${private} -pubout -outform DER
            -out ${public}.der RESULT_VARIABLE derived OUTPUT_QUIET)
        if(NOT made EQUAL 0 OR NOT derived EQUAL 0)
            message(FATAL_ERROR "openssl could not make the build's package key pair")
        endif()
        file(CHMOD ${private} PERMISSIONS OWNER_READ OWNER_WRITE)
        # The public key is the last 32 bytes of its SubjectPublicKeyInfo.
        file(READ ${public}.der der HEX)
        string(LENGTH "${der}" length)
        math(EXPR from "${length} - 64")
        string(SUBSTRING "${der}" ${from} 64 hex)
        file(WRITE ${public} "${hex}\n")
        file(REMOVE ${public}.der)
    endif()
    file(STRINGS ${public} VEXO_BUILT_IN_PACKAGE_KEY LIMIT_COUNT 1)
    set(VEXO_PACKAGE_SIGNING_KEY ${private})
endif()
if(NOT VEXO_BUILT_IN_PACKAGE_KEY MATCHES "^[0-9A-Fa-f]+([ ,]+[0-9A-Fa-f]+)*$")
    message(FATAL_ERROR "The package public key must be hex digits: ${VEXO_BUILT_IN_PACKAGE_KEY}")
endif()
