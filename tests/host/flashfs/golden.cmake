# Builds images from their descriptions with mkimage, runs flashfs on them
# and compares its standard output with a golden file and its exit code with
# the expected one. With FLASHFS_UPDATE_GOLDEN set in the environment it
# writes the golden file instead and fails: a golden is only as good as the
# check that vouches for it (README.md here names one for each), so a run
# that rewrote it has compared nothing, and the mode cannot be left on.
#
#   -DFLASHFS=exe -DMKIMAGE=exe -DSOURCE_DIR=dir -DWORK_DIR=dir
#   -DIMAGES=a|b (descriptions SOURCE_DIR/a.txt, built as WORK_DIR/a.img)
#   -DARGS=check|a.img (run in WORK_DIR) -DLOCALE=C.UTF-8 -DEXPECT_RC=1
#   -DGOLDEN=file
string(REPLACE "|" ";" IMAGES "${IMAGES}")
string(REPLACE "|" ";" ARGS "${ARGS}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(image IN LISTS IMAGES)
  execute_process(COMMAND "${MKIMAGE}" "${SOURCE_DIR}/${image}.txt" "${WORK_DIR}/${image}.img"
                  RESULT_VARIABLE rc TIMEOUT 20)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "mkimage ${image}.txt failed: ${rc}")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LC_ALL=${LOCALE}" "${FLASHFS}" ${ARGS}
                WORKING_DIRECTORY "${WORK_DIR}"
                OUTPUT_FILE "${WORK_DIR}/stdout.txt" ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 20)

if(DEFINED ENV{FLASHFS_UPDATE_GOLDEN})
  file(COPY_FILE "${WORK_DIR}/stdout.txt" "${GOLDEN}")
  message(FATAL_ERROR "wrote ${GOLDEN} and compared nothing: check it by the means "
                      "tests/host/flashfs/README.md names, then run without FLASHFS_UPDATE_GOLDEN "
                      "(flashfs ${ARGS} exited ${rc}, expected ${EXPECT_RC}; stderr: ${err})")
endif()
if(NOT rc STREQUAL "${EXPECT_RC}")
  message(FATAL_ERROR "flashfs ${ARGS}: exit code ${rc}, expected ${EXPECT_RC}; stderr: ${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "flashfs ${ARGS}: unexpected standard error: ${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${GOLDEN}" "${WORK_DIR}/stdout.txt"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff -u "${GOLDEN}" "${WORK_DIR}/stdout.txt")
  message(FATAL_ERROR "flashfs ${ARGS}: output differs from ${GOLDEN}")
endif()
