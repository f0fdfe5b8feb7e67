#pragma once

// The checks of `ZeltGateWay doctor`, in the order it runs them. Each looks
// at the set-up as the gateway itself would use it (the same registry
// values, folders, libraries and programs) and never changes anything.

#include "Common/ZeltGwySrv/ZeltGateWay/doctor/finding.h"

// LibreOffice as the print program starts it ($DRENNET_SOFFICE, else
// /usr/bin/soffice, with the sandbox's environment): it runs, and it has
// the Writer, Calc and Impress parts that office documents need.
finding check_libreoffice();

// The sandbox every LibreOffice run goes through ($DRENNET_BWRAP, else
// /usr/bin/bwrap): it starts a program with no network and none of the
// user's files, as drennet starts LibreOffice.
finding check_sandbox();

// The font families office documents name, or their metric-compatible
// stand-ins, as fontconfig offers them to LibreOffice.
finding check_fonts();

// The resident converter: drennet, drennet-server and drennet-worker in the
// suite folder, the office library LibreOfficeKit loads, and whether a
// server runs now (`drennet /status`: its workers, documents and memory).
finding check_resident_converter();

// Saved messages (.eml, .msg): `drennet /formats` lists both, and their
// reader, drennet-message, starts with its libraries (GMime, libgsf,
// libytnef).
finding check_messages();

// The imaging library ostrel.so where the gateway loads it (beside the
// program, else in the install folder), with its four entry points.
finding check_imaging_library();

// The PDF engine's class identifier leads to a library that makes engines.
finding check_pdf_engine();

// The gateway answers on its address and port, rather than nothing or
// another program. Only information unless the service is installed and
// enabled and systemd runs: links run without it.
finding check_port();

// zeltgateway: links open this program, with the link as its argument. The
// fix fits how the suite came: the package, an install from the build, or
// the user's own desktop entry in the way of the suite's.
finding check_scheme_handler();

// "InstallPath" names this program's folder, with its final "/", and the
// programs the gateway starts are there.
finding check_install_path();

// The registry hives can be read, and every setting the suite reads that
// is set has the type it is read as.
finding check_registry_values();

// The WebDAV store named by the REG_SZ "WebDAVServer" under
// Software\Zentrik\PDF\V1 (user, then machine), when it is set: the URL
// is one the connector accepts, the credentials file is usable, TLS is
// trusted and the collection answers.
finding check_webdav_server();
