/*
 * Turns libcurl's timings for one finished request into a transaction record with wall-clock
 * dates. libcurl reports each phase as microseconds since its transfer began; these become seconds
 * and are added to `times.start`. A phase gets dates only when its time is positive, and lookup,
 * connect and TLS dates only on a new connection. The two times the caller measured itself (body
 * handed over, first response byte) take the place of libcurl's where libcurl has none that fits.
 */
#include "platform/urlsession/transaction_metrics.h"

#include <algorithm>

namespace platform {

std::shared_ptr<URLSessionTaskTransactionMetrics> transactionMetrics(CURL* easy,
                                                                     const TransactionTimes& times,
                                                                     bool throughProxy) {
  auto info = [&](CURLINFO what) {
    curl_off_t micros = 0;
    curl_easy_getinfo(easy, what, &micros);
    // A failed query leaves `micros` at 0, so its phase counts as absent.
    return static_cast<double>(micros) / 1e6;
  };
  auto transaction = std::make_shared<URLSessionTaskTransactionMetrics>();
  auto at = [&](double offset) { return Date{times.start + offset}; };
  const double lookup = info(CURLINFO_NAMELOOKUP_TIME_T);
  const double connect = info(CURLINFO_CONNECT_TIME_T);
  const double secure = info(CURLINFO_APPCONNECT_TIME_T);
  const double pretransfer = info(CURLINFO_PRETRANSFER_TIME_T);
  const double firstByte = info(CURLINFO_STARTTRANSFER_TIME_T);
  const double total = info(CURLINFO_TOTAL_TIME_T);
  long connects = 0;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);

  transaction->fetchStartDate = at(0);
  // No new connection, yet the request went out: e.g. connects 0, pretransfer 0.002 marks a reused
  // connection, and the lookup and connect dates stay empty.
  transaction->isReusedConnection = connects == 0 && pretransfer > 0;
  if (!transaction->isReusedConnection && connect > 0) {
    transaction->domainLookupStartDate = at(0);
    transaction->domainLookupEndDate = at(lookup);
    transaction->connectStartDate = at(lookup);
    // The connect phase runs through the TLS handshake when there is one: lookup 0.01, connect
    // 0.05, secure 0.12 gives connect 0.01 to 0.12 and secure 0.05 to 0.12.
    transaction->connectEndDate = at(secure > 0 ? secure : connect);
    if (secure > 0) {
      transaction->secureConnectionStartDate = at(connect);
      transaction->secureConnectionEndDate = at(secure);
    }
  }
  if (pretransfer > 0) {
    // The request ends when its body was handed over (at once when it has none).
    transaction->requestStartDate = at(pretransfer);
    transaction->requestEndDate = at(std::max(pretransfer, times.bodySentAt.value_or(pretransfer)));
  }
  // The response starts with its first byte, which libcurl's own first-byte time does not give
  // for uploads (it is taken when the upload starts).
  const double responseStart = times.firstResponseByteAt.value_or(firstByte);
  if (responseStart > 0) {
    transaction->responseStartDate = at(responseStart);
    // `max` keeps the end from falling before the start when the caller's first-byte time is later
    // than libcurl's total.
    transaction->responseEndDate = at(std::max(responseStart, total));
  }
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  // Any other version value leaves the protocol name unset.
  switch (version) {
    case CURL_HTTP_VERSION_1_0:
      transaction->networkProtocolName = "http/1.0";
      break;
    case CURL_HTTP_VERSION_1_1:
      transaction->networkProtocolName = "http/1.1";
      break;
    case CURL_HTTP_VERSION_2_0:
      transaction->networkProtocolName = "h2";
      break;
    case CURL_HTTP_VERSION_3:
      transaction->networkProtocolName = "h3";
      break;
    default:
      break;
  }
  transaction->isProxyConnection = throughProxy;
  return transaction;
}

}  // namespace platform
