#pragma once

// drennet-server: the user's resident converter. Listens on the socket of
// converter_location.h and converts each document a drennet sends on a
// worker of its worker_pool. Ends, removing its socket and its folder, after
// "ConverterIdleSeconds" with no conversion, on SIGTERM, SIGINT or SIGHUP,
// or once its socket has been removed or replaced (nobody can reach it
// then). Returns the exit status; a reason it cannot serve goes to
// standard error in one line.
int run_converter_server();
