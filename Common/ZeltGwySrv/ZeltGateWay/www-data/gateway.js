// Asks the gateway for its version through its RPC service: one Thrift
// message in the JSON protocol, POSTed to the page's own origin.
// A call is [protocol version, name, type (1 = call), sequence number, arguments];
// the reply carries the result structure, whose field 0 holds the string.
"use strict";

async function getVersion() {
  const reply = await fetch("/", {
    method: "POST",
    headers: { "Content-Type": "application/x-thrift" },
    body: JSON.stringify([1, "get_version", 1, 1, {}]),
  });
  if (!reply.ok) throw new Error("HTTP " + reply.status);
  const message = await reply.json();
  if (message[2] !== 2) throw new Error("the gateway answered with an exception");
  return message[4]["0"].str;
}

getVersion()
  .then((version) => { document.getElementById("version").textContent = version; })
  .catch((error) => { document.getElementById("version").textContent = "unavailable (" + error.message + ")"; });
