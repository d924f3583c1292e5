/*
 * A default LogConfig gets its own new MsgFormatter.
 */
#include "OrvantaZodaRid/log_config.h"

#include "msg_formatter.h"

namespace zodarid {

LogConfig::LogConfig() : formatter_(std::make_shared<MsgFormatter>()) {}

}  // namespace zodarid
