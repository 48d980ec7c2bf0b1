#pragma once

#include <QtGlobal>

namespace ovo::labd {

// What one request may cost the lab. Every bound is what a real order needs, with room to spare.

// The largest legitimate request is the upload of a prepared picture: a camera JPEG passed on
// unchanged, or a picture saved again at the best quality; 128 MiB holds a 100-megapixel one.
constexpr qint64 MaxBodyBytes = 128 * 1024 * 1024;
// A request document is a few kilobytes; the order manifest of a price calculation lists every
// item of an order, so it may reach megabytes.
constexpr qint64 MaxDocumentBytes = 4 * 1024 * 1024;
// The client's forms have a dozen parts, each headed by one or two short lines.
constexpr int MaxFormParts = 64;
constexpr int MaxPartHeadBytes = 1024;
// Tags (start, end or empty) of one document: a manifest of a few thousand items.
constexpr int MaxTags = 100'000;
// DATA/PAYMENT/CARD/NUMBER is the deepest a request goes; manifests nest a little more.
constexpr int MaxDepth = 16;

// The head of a request as curl writes it is a few hundred bytes in a dozen lines.
constexpr int MaxHeadBytes = 16 * 1024;
constexpr int MaxHeadLines = 100;

// Seconds a client has to send the head of a request, from its first byte (an idle connection
// gets as long for that byte); the body gets as long again plus its length at MinBodyRate.
constexpr int DefaultRequestSeconds = 10;
// Bytes per second an upload must keep up on average: a slow DSL line manages more.
constexpr qint64 MinBodyRate = 64 * 1024;
// Seconds an answer may take to leave, plus its length at MinBodyRate.
constexpr int WriteSeconds = 10;
// Seconds a kept-alive connection may wait for its next request.
constexpr int KeepAliveSeconds = 5;
constexpr int KeepAliveRequests = 20;

// Connections served at once; more wait for a worker. Slow clients are cut at their deadline,
// so each holds a worker for a bounded time and a few of them leave the rest free.
constexpr int Workers = 64;

} // namespace ovo::labd
