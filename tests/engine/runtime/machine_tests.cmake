# Tests of the instruction set, the script object's code generation, the script info and
# the virtual machine (included from CMakeLists.txt of this folder).
tarn_add_test(NAME test_script_info LABEL unit
  SOURCES script_info_test.cpp
  LIBS tarn_engine_runtime)
tarn_add_test(NAME test_code_generation LABEL unit
  SOURCES code_generation_test.cpp
  LIBS tarn_engine_runtime)
tarn_add_test(NAME test_virtual_machine LABEL unit
  SOURCES machine_operators_test.cpp machine_frames_test.cpp machine_errors_test.cpp
    machine_arith_test.cpp
  LIBS tarn_engine_runtime)
tarn_add_test(NAME test_script_object LABEL unit
  SOURCES code_stream_test.cpp code_verifier_test.cpp script_object_test.cpp entry_points_test.cpp host_calls_test.cpp
  LIBS tarn_engine_runtime)
