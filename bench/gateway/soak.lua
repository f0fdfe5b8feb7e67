-- wrk script for bench/gateway/soak.sh: POSTs the call BENCH_CALL over
-- kept-alive connections and counts every answer that is not exactly
-- BENCH_REPLY; prints the requests made and the errors of every kind.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  reply = os.getenv("BENCH_REPLY")
  wrong = 0
  wrk.method = "POST"
  wrk.body = os.getenv("BENCH_CALL")
  wrk.headers["Content-Type"] = "application/x-thrift"
end

function response(status, headers, body)
  -- Other statuses are wrk's own count (errors.status).
  if status == 200 and body ~= reply then
    wrong = wrong + 1
  end
end

function done(summary, latency, requests)
  local errors = 0
  for _, thread in ipairs(threads) do
    errors = errors + thread:get("wrong")
  end
  local e = summary.errors
  errors = errors + e.connect + e.read + e.write + e.status + e.timeout
  io.write(string.format("soak: %d %d\n", summary.requests, errors))
end
