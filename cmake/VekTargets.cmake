# The core, the emulator and the command-line tool must never see the window toolkit: a Qt
# include there fails at compile time because no Qt include path is ever added to them, and
# this check also refuses linking one of them against a Qt target.
function(vek_forbid_qt target)
  set_property(TARGET ${target} APPEND PROPERTY COMPILE_DEFINITIONS VEK_NO_QT=1)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DTARGET_NAME=${target}
            "-DLINKS=$<TARGET_PROPERTY:${target},LINK_LIBRARIES>"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
    VERBATIM)
endfunction()
