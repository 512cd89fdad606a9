// One HTTP connection: requests read with bounded heads and bodies and a
// deadline, answered by the WebSite in turn (keep-alive), until the client
// closes, a request is bad, or the WebSocket upgrade takes the connection
// on to a call.
#include <optional>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "web/request_target.h"
#include "web/server_impl.h"

namespace grimbo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

/// A request body is never used; a little is let through for clients that
/// send one anyway.
constexpr std::size_t kMaxBody = 1024;

using Response = http::response<http::string_body>;

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

/// A request that came but cannot be understood; not a closed or slow
/// connection.
bool IsParseError(const beast::error_code& ec) {
  static const auto& kCategory = http::make_error_code(http::error::bad_target).category();
  return ec.category() == kCategory && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

Response MakeResponse(const Request& request, const Reply& reply) {
  // A client that holds the body already gets 304 and no body (RFC 9110, 15.4.5).
  const bool unchanged = TagMatches(View(request[http::field::if_none_match]), reply.etag);
  Response response(
      unchanged ? http::status::not_modified : static_cast<http::status>(reply.status),
      request.version());
  response.set(http::field::content_type, beast::string_view(reply.type.data(), reply.type.size()));
  response.set("X-Content-Type-Options", "nosniff");
  // Scripts and sockets of the board's own origin only, and no page of
  // another site may frame the board's (a caller's keys are typed here).
  response.set("Content-Security-Policy",
               "default-src 'self'; script-src 'self'; connect-src 'self'; img-src 'self' data:; "
               "style-src 'self' 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
               "frame-ancestors 'none'");
  response.set("X-Frame-Options", "DENY");
  response.set(http::field::cache_control, reply.cacheable ? "max-age=3600" : "no-cache");
  if (!reply.etag.empty()) response.set(http::field::etag, reply.etag);
  response.keep_alive(request.keep_alive());
  if (!unchanged) response.body() = reply.body;
  response.prepare_payload();
  return response;
}

Reply Plain(unsigned status, std::string text) {
  return {status, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HeldConnection connection, std::shared_ptr<WebServer::Impl> server)
      : stream_(std::move(connection.socket)),
        address_(std::move(connection.address)),
        ticket_(std::move(connection.ticket)),
        server_(std::move(server)) {}
  ~HttpSession() { server_->Unregister(id_); }

  void Start() {
    id_ = server_->Register([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->stream_.socket().close();
    });
    Read();
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.max_request_head));
    parser_->body_limit(kMaxBody);
    stream_.expires_after(server_->limits.request_timeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::header_limit) return Refuse(431, "Request header too large");
    if (ec == http::error::body_limit) return Refuse(413, "Request body too large");
    if (IsParseError(ec)) return Refuse(400, "Bad request");
    if (ec) return Close();

    Request request = parser_->release();
    if (!KnownHost(View(request[http::field::host]), server_->site.settings().web_names))
      return Answer(request, Plain(421, "Not a name of this board (WebNames of BOARD.INI)"), true);
    const std::string_view target = View(request.target());
    const std::string_view path = TargetPath(target);
    if (beast::websocket::is_upgrade(request)) {
      if (path != "/ws") return Answer(request, Plain(404, "Not found"), true);
      if (!SameOrigin(View(request[http::field::origin]), View(request[http::field::host])))
        return Answer(request, Plain(403, "Calls only from this board's own pages"), true);
      // A browser waits for the 101 before it sends a frame; bytes already
      // here would be lost between this process and the call's.
      if (buffer_.size() != 0)
        return Answer(request, Plain(400, "Frames came before the upgrade was answered"), true);
      stream_.expires_never();
      server_->Unregister(std::exchange(id_, 0));
      StartWebSocketCall({stream_.release_socket(), std::move(address_), std::move(ticket_)},
                         request, server_);
      return;
    }
    if (request.method() != http::verb::get) {
      Reply reply = Plain(405, "Only GET");
      return Answer(request, std::move(reply), false, true);
    }
    if (path == "/ws") return Answer(request, Plain(426, "A WebSocket is needed here"), false);
    if ((path == "/metrics" || path == "/healthz") &&
        !MayReadMetrics(address_, server_->site.settings().metrics_allow))
      return Answer(request, Plain(403, "Only for loopback and the addresses of MetricsAllow"),
                    false);
    // The page is made on the web's own thread and answered back here, so
    // a storm of requests slows the pages, never the loop that greets calls.
    asio::post(server_->pages, [self = shared_from_this(), path = std::string(path),
                                request = std::make_shared<Request>(std::move(request))]() mutable {
      Reply reply = self->server_->site.Get(path);
      boost::asio::io_context& io = self->server_->io;
      asio::post(io, [self = std::move(self), request = std::move(request),
                      reply = std::move(reply)]() mutable {
        self->Answer(*request, std::move(reply), false);
      });
    });
  }

  void Answer(const Request& request, Reply reply, bool close, bool allow_get = false) {
    auto response = std::make_shared<Response>(MakeResponse(request, reply));
    if (allow_get) response->set(http::field::allow, "GET");
    if (close) response->keep_alive(false);
    Write(std::move(response));
  }

  /// A request that cannot be read on: answered, then the connection closes.
  void Refuse(unsigned status, std::string text) {
    auto response = std::make_shared<Response>(static_cast<http::status>(status), 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->keep_alive(false);
    response->body() = std::move(text) + "\n";
    response->prepare_payload();
    Write(std::move(response));
  }

  void Write(std::shared_ptr<Response> response) {
    stream_.expires_after(server_->limits.request_timeout);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                        if (ec || !response->keep_alive()) return self->Close();
                        self->Read();
                      });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  std::string address_;
  GateTicket ticket_;  ///< its place under the caps, held until it closes or becomes a call
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<WebServer::Impl> server_;
  std::uint64_t id_ = 0;
};

}  // namespace

void StartHttpSession(HeldConnection connection, std::shared_ptr<WebServer::Impl> server) {
  std::make_shared<HttpSession>(std::move(connection), std::move(server))->Start();
}

}  // namespace grimbo
