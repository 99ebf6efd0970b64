# The machine's part of the runtime library: instructions, script object, script info, machine.
list(APPEND TARN_RUNTIME_SOURCES
  errors.cpp
  instruction.cpp
  script.cpp
  script_info.cpp
  scripter_link.cpp
  virtual_machine.cpp
)
