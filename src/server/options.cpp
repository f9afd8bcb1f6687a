#include "server/options.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <charconv>
#include <cstring>

#include "server/platform.h"

namespace quendle::server {
namespace {

base::Result<long long> ParseNumber(const std::string& flag, const std::string& text,
                                    long long min, long long max) {
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return base::Fail("invalid value \"" + text + "\" for " + flag + ": expected a whole number from " +
                      std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

}  // namespace

std::string Usage() {
  return "Usage: quendle-transcribe [flags]\n"
         "Local speech-to-text service for Quendle: POST a WAV file as the multipart part\n"
         "\"audio\" to /transcribe and get its transcript as JSON. GET /health answers too.\n"
         "\n"
         "  --address ADDR       address to listen on (default 127.0.0.1); an address other\n"
         "                       than loopback needs --cert and --key\n"
         "  --port N             port to listen on (default 7870; 0 picks a free port)\n"
         "  --cert FILE          PEM certificate: serve HTTPS instead of HTTP\n"
         "  --key FILE           PEM private key of the certificate\n"
         "  --max-upload-mb N    largest accepted request body in MiB (default 50)\n"
         "  --max-audio-seconds N  longest accepted recording (default 60)\n"
         "  --model-dir DIR      PocketSphinx model folder (default " +
         DefaultModelDir() +
         ")\n"
         "  --workers N          recognisers decoding at once (default: one per core)\n"
         "  --vocabulary FILE    words and phrases to favour, one a line (see the README)\n"
         "  --help               show this text\n";
}

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

base::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool has_value = false;
    if (size_t eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      has_value = true;
    }
    if (flag == "--help" || flag == "-h") {
      options.help = true;
      continue;
    }
    static const char* const kValued[] = {"--address", "--port", "--cert", "--key",
                                          "--max-upload-mb", "--max-audio-seconds",
                                          "--model-dir", "--workers", "--vocabulary"};
    bool known = false;
    for (const char* name : kValued) known = known || flag == name;
    if (!known) return base::Fail("unknown flag " + flag);
    if (!has_value) {
      if (i + 1 >= args.size()) return base::Fail("flag " + flag + " needs a value");
      value = args[++i];
    }
    if (flag == "--address") {
      if (value.empty()) return base::Fail("flag --address needs a value");
      options.address = value;
    } else if (flag == "--port") {
      auto n = ParseNumber(flag, value, 0, 65535);
      if (!n) return std::unexpected(n.error());
      options.port = static_cast<int>(*n);
    } else if (flag == "--cert") {
      options.cert_file = value;
    } else if (flag == "--key") {
      options.key_file = value;
    } else if (flag == "--max-upload-mb") {
      auto n = ParseNumber(flag, value, 1, 1024 * 1024);
      if (!n) return std::unexpected(n.error());
      options.max_upload_bytes = static_cast<size_t>(*n) * 1024 * 1024;
    } else if (flag == "--max-audio-seconds") {
      auto n = ParseNumber(flag, value, 1, 24 * 3600);
      if (!n) return std::unexpected(n.error());
      options.max_audio_seconds = static_cast<double>(*n);
    } else if (flag == "--model-dir") {
      options.model_dir = value;
    } else if (flag == "--vocabulary") {
      options.vocabulary_file = value;
    } else if (flag == "--workers") {
      auto n = ParseNumber(flag, value, 1, 256);
      if (!n) return std::unexpected(n.error());
      options.workers = static_cast<int>(*n);
    }
  }
  if (options.help) return options;
  if (options.cert_file.empty() != options.key_file.empty()) {
    return base::Fail("--cert and --key must be given together");
  }
  if (!options.UsesTls() && !IsLoopbackAddress(options.address)) {
    return base::Fail("refusing to listen on " + options.address +
                      " without --cert and --key: a service reached over a network must use "
                      "HTTPS");
  }
  return options;
}

}  // namespace quendle::server
