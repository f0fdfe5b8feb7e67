// The gateway's RPC service, carried in Thrift's JSON protocol inside HTTP
// POST requests. Field ids and types are the wire form: never renumber.
namespace cpp ZeltWwySrv

enum Command {
  CREATE_PDF = 0,
  CONVERT_WITH_ASSISTANT = 1
}

service ZeltGateWay {
  // The product and its version, e.g. "Zentrik Lumadoc (version 5.1)".
  string get_version(),

  // Records a command on a set of documents in the gateway log; starts no work.
  void send_command(1: Command command, 2: string connector_name, 3: string server,
                    4: set<string> documents)
}
