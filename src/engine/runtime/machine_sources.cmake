# The machine's part of the runtime library: instructions, script object, script info, machine.
list(APPEND TARN_RUNTIME_SOURCES
  code_stream.cpp
  code_verifier.cpp
  compile_stamp.cpp
  console_machine.cpp
  errors.cpp
  instruction.cpp
  script.cpp
  script_info.cpp
  scripter_link.cpp
  scripts.cpp
  virtual_machine.cpp
  machine_host_calls.cpp
  breakpoints.cpp
  debug_watches.cpp
  machine_debug.cpp
  run_control.cpp
)
