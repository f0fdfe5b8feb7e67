-- wrk script: every request POSTs the Thrift JSON message given in the
-- environment variable BENCH_BODY over the kept-alive connection.
wrk.method = "POST"
wrk.body = os.getenv("BENCH_BODY")
wrk.headers["Content-Type"] = "application/x-thrift"
