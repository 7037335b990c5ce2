# Every library the project links comes from Debian 12 packages (scripts/install-deps).
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Concurrent Gui Widgets Svg DBus Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network)
qcoro_enable_coroutines()
find_package(Qt6Keychain REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUIC REQUIRED IMPORTED_TARGET
  libngtcp2 libngtcp2_crypto_gnutls libnghttp3 gnutls)
# Video thumbnails: one frame decoded straight from the file.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
# Video playback: GStreamer's playbin with an app sink (libgstreamer1.0-dev and
# libgstreamer-plugins-base1.0-dev, from scripts/install-deps).
pkg_check_modules(GSTREAMER IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0 gstreamer-video-1.0
  gstreamer-pbutils-1.0)
if(NOT GSTREAMER_FOUND)
  message(FATAL_ERROR "GStreamer's development files are missing (gstreamer-1.0, gstreamer-app-1.0, "
    "gstreamer-video-1.0, gstreamer-pbutils-1.0): install libgstreamer1.0-dev and "
    "libgstreamer-plugins-base1.0-dev (scripts/install-deps)")
endif()
if(QUILLMER_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set(CMAKE_AUTOMOC ON)
