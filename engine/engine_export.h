#pragma once

#include <QtGlobal>

// The engine is one shared library for the host and the application library alike.
#if defined(QP_ENGINE_LIBRARY)
#define ENGINE_EXPORT Q_DECL_EXPORT
#else
#define ENGINE_EXPORT Q_DECL_IMPORT
#endif
