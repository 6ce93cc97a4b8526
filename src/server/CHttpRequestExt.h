#pragma once

#include <string>

#include "core/system/TAppException.h"

class MemZubStream;

/// A direct HTTP GET on the image server's URL with the parameters in the query string (the
/// xJpeg thumbnail service), whose body a subclass takes whole. Only plain http is spoken: an
/// https URL is refused before any traffic, never sent in clear instead.
class CHttpRequestExt {
public:
    class HttpRequestException : public TAppException {
    public:
        explicit HttpRequestException(std::string message) : TAppException(std::move(message)) {}
        explicit HttpRequestException(const std::exception& other) : TAppException(other.what()) {}
    };

    virtual ~CHttpRequestExt() = default;

    /// Performs the request and hands the body to onAnswer. Status 400 and 500 fail with their
    /// body text; failures raise HttpRequestException.
    void get(const std::string& url);

protected:
    /// Takes the body of an answer (status other than 400 and 500).
    virtual void onAnswer(MemZubStream& body) = 0;

    std::string m_text;
};
