# SPDX-License-Identifier: BSD-2-Clause
# cmake -DMODULE=FILE -P check_hidden.cmake: a shared object that linked the C interface in
# statically defines no dynamic symbol of it (enkripsi_text_*), nor any C++ symbol of ours.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND nm -D --defined-only ${MODULE} OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
if(nm_out MATCHES "enkripsi_text_[a-z_]+" OR nm_out MATCHES "_ZN3enk")
  message(FATAL_ERROR "${MODULE} exports ${CMAKE_MATCH_0}")
endif()
