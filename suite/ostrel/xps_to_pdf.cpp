/*
 * Converts an XPS file to PDF, reading it with libgxps and drawing it with cairo. xps_to_pdf
 * checks both paths and opens the source. It then opens a replacement file for the target and
 * points a cairo PDF stream surface at it through write_to_sink. render_pages draws every page of
 * every document at that page's own size. The replacement is committed only after cairo has
 * finished the stream without error. The unique_ptr deleters release GObjects, GErrors and cairo
 * objects on every return path.
 */
#include "suite/ostrel/xps_to_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <libgxps/gxps.h>
#include <sys/stat.h>

#include <memory>

#include "platform/fd/fd_io.h"
#include "platform/filesystem/replacement_file.h"

namespace {

// Lets unique_ptr hold one reference to a GObject from GIO or libgxps and drop it when the pointer
// goes.
struct gobject_unref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;

struct gerror_free {
    void operator()(GError* error) const { g_error_free(error); }
};
using gerror_ptr = std::unique_ptr<GError, gerror_free>;

struct cairo_surface_closer {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct cairo_closer {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// XPS measures in 1/96 inch and PDF in 1/72 inch, so a page of 816 by 1056 XPS units becomes 612
// by 792 points.
constexpr double points_per_xps_unit = 72.0 / 96.0;

// Where cairo's PDF stream goes: the replacement file, with the first
// write error kept for the report.
struct pdf_sink {
    // The descriptor is borrowed from the replacement file, which stays open until after the
    // surface has been finished.
    int fd = -1;
    std::string error;
};

// Returning CAIRO_STATUS_WRITE_ERROR puts the surface into an error state, which xps_to_pdf reads
// after finishing. The text kept in the sink is then preferred because it names the system error.
cairo_status_t write_to_sink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<pdf_sink*>(closure);
    auto written = platform::write_all(sink->fd, {reinterpret_cast<const char*>(data), length}, "pdf");
    if (written.ok())
        return CAIRO_STATUS_SUCCESS;
    sink->error = written.error().text();
    return CAIRO_STATUS_WRITE_ERROR;
}

// libgxps may leave the GError null on failure, so a fixed text stands in for its message.
std::string message_of(GError* error) {
    return error && error->message ? error->message : "unknown error";
}

// Renders all pages onto `cr`; false with `reason` at the first failure.
bool render_pages(GXPSFile* xps, cairo_surface_t* surface, cairo_t* cr, std::string& reason) {
    const guint documents = gxps_file_get_n_documents(xps);
    // The count spans all documents, so a file whose documents hold no pages is refused as "no
    // page" instead of producing an empty PDF.
    int rendered = 0;
    for (guint d = 0; d < documents; ++d) {
        GError* raw = nullptr;
        gobject_ptr<GXPSDocument> document(gxps_file_get_document(xps, d, &raw));
        // Each call's GError is handed to `error` straight away, so it is freed whichever way the
        // function returns.
        gerror_ptr error(raw);
        if (!document) {
            // Documents and pages are numbered from 1 in the reason. Page numbers count within
            // their own document.
            reason = "document " + std::to_string(d + 1) + ": " + message_of(error.get());
            return false;
        }
        const guint pages = gxps_document_get_n_pages(document.get());
        for (guint p = 0; p < pages; ++p) {
            gobject_ptr<GXPSPage> page(gxps_document_get_page(document.get(), p, &raw));
            error.reset(raw);
            if (!page) {
                reason = "page " + std::to_string(p + 1) + ": " + message_of(error.get());
                return false;
            }
            gdouble width = 0;
            gdouble height = 0;
            gxps_page_get_size(page.get(), &width, &height);
            // cairo applies this size to the page about to be drawn, so it must come before any
            // drawing on it.
            cairo_pdf_surface_set_size(surface, width * points_per_xps_unit, height * points_per_xps_unit);
            // save and restore stop the scale from building up: without them the second page would
            // be drawn at 0.75 times 0.75.
            cairo_save(cr);
            cairo_scale(cr, points_per_xps_unit, points_per_xps_unit);
            const gboolean drawn = gxps_page_render(page.get(), cr, &raw);
            error.reset(raw);
            cairo_restore(cr);
            if (!drawn) {
                reason = "page " + std::to_string(p + 1) + ": " + message_of(error.get());
                return false;
            }
            cairo_show_page(cr);
            ++rendered;
        }
    }
    // A file with documents but no pages at all ends here instead of yielding an empty PDF.
    if (rendered == 0) {
        reason = "no page";
        return false;
    }
    return true;
}

}  // namespace

HRESULT xps_to_pdf(const std::string& source, const std::string& target, std::string& reason) {
    if (source.empty() || target.empty()) {
        reason = "no source or no target";
        return E_INVALIDARG;
    }
    struct stat st {};
    // A missing source is told apart here, before libgxps would report it as an unreadable file.
    if (::stat(source.c_str(), &st) < 0) {
        reason = source + ": not found";
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    gobject_ptr<GFile> file(g_file_new_for_path(source.c_str()));
    GError* raw = nullptr;
    gobject_ptr<GXPSFile> xps(gxps_file_new(file.get(), &raw));
    gerror_ptr error(raw);
    if (!xps) {
        reason = source + ": " + message_of(error.get());
        return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    }

    // Nothing reaches `target` until commit, so every return before the commit leaves no partial
    // PDF there.
    auto output = platform::replacement_file::create(target);
    if (!output.ok()) {
        reason = output.error().text();
        return E_FAIL;
    }
    pdf_sink sink{output.value().fd(), {}};
    // The page size is set again before each page is drawn.
    std::unique_ptr<cairo_surface_t, cairo_surface_closer> surface(
        cairo_pdf_surface_create_for_stream(write_to_sink, &sink, 612, 792));
    std::unique_ptr<cairo_t, cairo_closer> cr(cairo_create(surface.get()));
    if (!render_pages(xps.get(), surface.get(), cr.get(), reason)) {
        reason = source + ": " + reason;
        return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    }
    // The context holds a reference to the surface, so it goes first; the surface can then be
    // finished and released.
    cr.reset();
    cairo_surface_finish(surface.get());  // writes the rest of the PDF
    // Both write errors from write_to_sink and drawing errors appear here, because cairo reports
    // them through the surface status after finishing.
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    if (status != CAIRO_STATUS_SUCCESS) {
        reason = sink.error.empty() ? cairo_status_to_string(status) : sink.error;
        return E_FAIL;
    }
    // Only a commit that succeeds puts the finished PDF at `target`; its failure is reported as
    // E_FAIL like the other write errors.
    if (auto committed = output.value().commit(); !committed.ok()) {
        reason = committed.error().text();
        return E_FAIL;
    }
    return S_OK;
}
