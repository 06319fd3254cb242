#pragma once

// The FTP client component: TCustomFtpCli, its types, events and FtpException.

#include "ftp/custom_ftp_cli.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_types.h"
