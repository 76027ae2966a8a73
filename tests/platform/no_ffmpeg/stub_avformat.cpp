// A library that takes libavformat's file name and holds none of its functions.
extern "C" int kd_stub_avformat_present() { return 1; }
