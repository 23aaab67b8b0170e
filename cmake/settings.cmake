# Build settings. The shipped program reads none of them at run time: they become
# compiled-in constants. A test build sets its own local hosts, keys and trust anchor.
set(MORV_ACCOUNT_HOST "account.morv.example" CACHE STRING "Host of the account service (origin https://HOST:18443)")
set(MORV_DOWNLOADS_ORIGIN "https://downloads.morv.example" CACHE STRING "HTTPS origin of the update channel, no path")
set(MORV_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0Y4Rjc4OTBFQTVDNDRDRgpSV1RQUkZ6cWtIaVB6MXQ5cElkcG1pbGpSSTk5d0Y3SG9BdnZ5S3VFVWZKVHVWVWEwSndBQlI2bgo=" CACHE STRING "Base64 text of the minisign public-key file that signs update packages")
set(MORV_QA_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkZDRTlDQ0U2NkUwMUNBNwpSV1NuSE9CbXpwek9MK1VFUjBwaHpXTXh3M08xNmdTendKOTlQbTN4eVowL01aZytGeTY1UXZvQwo=" CACHE STRING "Base64 text of the built-in QA minisign public-key file")
set(MORV_TRUST_ANCHOR "" CACHE FILEPATH "PEM file of an extra trust anchor for libcurl and the web engine (test builds only)")
