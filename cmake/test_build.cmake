# A test build talks to local services only: the account service and the update
# channel on localhost, a self-signed certificate as extra trust anchor, and an
# update-signing key made for this build. The keys and the certificate are made
# once, when the build folder is configured.
set(MORV_TEST_PKI_DIR ${PROJECT_BINARY_DIR}/test-pki)
file(MAKE_DIRECTORY ${MORV_TEST_PKI_DIR})

if(NOT EXISTS ${MORV_TEST_PKI_DIR}/server.pem)
  execute_process(
    COMMAND openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30
            -subj /CN=localhost
            -addext "subjectAltName=DNS:localhost,IP:127.0.0.1"
            -addext "basicConstraints=critical,CA:TRUE"
            -keyout ${MORV_TEST_PKI_DIR}/server.key -out ${MORV_TEST_PKI_DIR}/server.pem
    RESULT_VARIABLE cert_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT cert_result EQUAL 0)
    message(FATAL_ERROR "openssl could not make the test certificate")
  endif()
endif()

if(NOT EXISTS ${MORV_TEST_PKI_DIR}/update.pub)
  execute_process(
    COMMAND minisign -G -W -p ${MORV_TEST_PKI_DIR}/update.pub -s ${MORV_TEST_PKI_DIR}/update.key
    RESULT_VARIABLE key_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT key_result EQUAL 0)
    message(FATAL_ERROR "minisign could not make the test update key")
  endif()
endif()
execute_process(COMMAND base64 -w0 ${MORV_TEST_PKI_DIR}/update.pub
                OUTPUT_VARIABLE test_update_pubkey OUTPUT_STRIP_TRAILING_WHITESPACE)

set(MORV_ACCOUNT_HOST "localhost" CACHE STRING "" FORCE)
set(MORV_DOWNLOADS_ORIGIN "https://localhost:18444" CACHE STRING "" FORCE)
set(MORV_TRUST_ANCHOR "${MORV_TEST_PKI_DIR}/server.pem" CACHE FILEPATH "" FORCE)
set(MORV_UPDATE_PUBKEY "${test_update_pubkey}" CACHE STRING "" FORCE)
