# SPDX-License-Identifier: BSD-2-Clause
# The library runs none of its own code at load beyond constant initialisation, and none at
# unload: no static constructor (_GLOBAL__sub_I_*) and no destructor registered with
# __cxa_atexit may be linked into LIBRARY.
execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE all RESULT_VARIABLE rc)
execute_process(COMMAND nm -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(found "")
string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.]*" ctors "${all}")
list(APPEND found ${ctors})
if(undefined MATCHES "__cxa_atexit")
  list(APPEND found "__cxa_atexit (a destructor that would run at unload)")
endif()
if(found)
  message(FATAL_ERROR "load or unload code in ${LIBRARY}: ${found}")
endif()
