# Builds the self-extracting installer: the shell header, told the payload's size and SHA-256,
# followed by the payload, a gzip tar of the install tree STAGE. Run with cmake -P.
foreach(var STAGE HEADER OUTPUT PROJECT_VERSION VEXO_APP_ID)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MakeInstaller.cmake needs -D${var}=...")
    endif()
endforeach()
get_filename_component(work ${OUTPUT} DIRECTORY)
set(payload ${OUTPUT}.payload.tar.gz)
file(GLOB top RELATIVE ${STAGE} ${STAGE}/*)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${payload} --format=gnutar -- ${top}
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot pack ${STAGE}")
endif()
file(SIZE ${payload} PAYLOAD_SIZE)
file(SHA256 ${payload} PAYLOAD_SHA256)
configure_file(${HEADER} ${OUTPUT}.header @ONLY NEWLINE_STYLE UNIX)
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OUTPUT}.header ${payload}
    OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot write ${OUTPUT}")
endif()
file(CHMOD ${OUTPUT}.tmp PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${payload} ${OUTPUT}.header)
