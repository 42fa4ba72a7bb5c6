# CPack runs this after staging the files of a package and before packing them: it stamps the
# staged program with the kind of package being made (deb or rpm), so the kind travels inside
# the package itself and no hand step can forget it.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(kind deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(kind rpm)
else()
  message(FATAL_ERROR "no package kind for the CPack generator ${CPACK_GENERATOR}")
endif()

set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_QV_PROGRAM}")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "no ${CPACK_QV_PROGRAM} staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
# CPack strips symbols; like Debian's dh_strip, also drop the compilers' version notes.
execute_process(COMMAND objcopy --remove-section=.comment "${program}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objcopy on ${program} failed")
endif()
execute_process(COMMAND sh "${CPACK_QV_STAMP_SCRIPT}" "${program}" "${kind}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stamping ${program} as ${kind} failed")
endif()
message(STATUS "stamped ${CPACK_QV_PROGRAM}: ${kind}")
