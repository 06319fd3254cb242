#pragma once

// The FTP client's logging category, "dravik.ftp": warnings always, the
// state transcript (each change of ClientState and of the request's phase)
// at debug level, which is off unless asked for:
//     QT_LOGGING_RULES="dravik.ftp.debug=true" dravik

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFtp)
