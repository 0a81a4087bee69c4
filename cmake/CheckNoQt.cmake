if(LINKS MATCHES "Qt[56]?::" OR LINKS MATCHES "vekui")
  message(FATAL_ERROR "${TARGET_NAME} must not depend on Qt (links: ${LINKS})")
endif()
