#pragma once

namespace vantorel {

// curl's process-wide set-up, made once by the first engine and undone at process exit.
class CurlSingleton {
public:
    static CurlSingleton& instance();

    CurlSingleton(const CurlSingleton&) = delete;
    CurlSingleton& operator=(const CurlSingleton&) = delete;

private:
    CurlSingleton();
    ~CurlSingleton();
};

} // namespace vantorel
