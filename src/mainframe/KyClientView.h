#pragma once

/// The view of the client's document template. It shows nothing and handles nothing: the
/// study and series panes are the document's visible views, and they hear its update hints
/// as every observer of the document does (KyClientDoc).
class KyClientView {};
