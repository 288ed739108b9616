// Report writing speed and peak memory per output form. Each run happens in a child process so
// that its peak resident size (getrusage ru_maxrss of the child) is its own.
//
//   report_bench [rows-scale [form...]]   (1 = 1,000,000 rows for text, CSV and JSON, 100,000 for PDF
//                                          and 150,000 for the spreadsheet;
//                                          the forms named, or all of them)
//   REPORT_BENCH_OUTPUT=dir                (each form's output kept in dir instead of /dev/null)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reports/report.h"

namespace {

void WriteReport(const char* form, unsigned long rows, const char* pdfPath) {
    setenv("ZEPHREPORTFORMAT", form, 1);
    setenv("ZEPHPDFOUTPUTPATH", pdfPath, 1);
    setenv("ZEPHEXCELOUTPUTPATH", "/dev/null", 1);
    // REPORT_BENCH_OUTPUT=dir keeps each form's output as dir/<form>-<rows>.out, to compare builds.
    std::string sinkPath = "/dev/null";
    if (const char* dir = getenv("REPORT_BENCH_OUTPUT"))
        sinkPath = std::string(dir) + "/" + form + "-" + std::to_string(rows) + ".out";
    FILE* sink = fopen(sinkPath.c_str(), "w");
    OBQReport report;
    report.output = sink;
    report.AddColumn(8, "Customer", 0);
    report.AddColumn(4, "Media", 0);
    report.AddColumn(10, "Volume", 0);
    report.AddColumn(12, "Bytes", OBQCOL_NUMERIC | OBQCOL_RIGHT);
    report.AddColumn(24, "Description", 0);
    report.AddColumn(10, "Repository", 0);
    report.AddColumn(6, "Flags", OBQCOL_RIGHT);
    report.reportId = 101;
    report.Header(nullptr, "Benchmark Inventory", "%lu rows", rows);
    for (unsigned long i = 0; i < rows; ++i)
        report.Row("CUST%04lu|LTO%lu|A%09lu|%lu|Offsite copy of backup set %lu|VAULT%02lu|aBcD", i % 1000, i % 9, i,
                   i * 7919, i % 100000, i % 50);
    report.EndSection();
    report.Close();
    fclose(sink);
}

void Measure(const char* form, unsigned long rows) {
    char pdfPath[] = "/tmp/report_bench_XXXXXX";
    int fd = mkstemp(pdfPath);
    if (fd >= 0) close(fd);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        WriteReport(form, rows, pdfPath);
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long pdfBytes = 0;
    if (FILE* f = fopen(pdfPath, "rb")) {
        fseek(f, 0, SEEK_END);
        pdfBytes = ftell(f);
        fclose(f);
    }
    unlink(pdfPath);
    printf("%-6s %10lu rows %8.2f s %12.0f rows/s   peak RSS %8.1f MB%s\n", form, rows, seconds, rows / seconds,
           usage.ru_maxrss / 1024.0, status == 0 ? "" : "   (child failed)");
    if (pdfBytes > 0) printf("       PDF file %.1f MB\n", pdfBytes / 1048576.0);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? atof(argv[1]) : 1.0;
    auto wanted = [&](const char* form) {
        if (argc <= 2) return true;
        for (int i = 2; i < argc; ++i)
            if (strcmp(argv[i], form) == 0) return true;
        return false;
    };
    const unsigned long big = (unsigned long)(1000000 * scale), pdfRows = (unsigned long)(100000 * scale);
    setenv("ZEPHPROGRESSDISABLE", "1", 1);
    printf("7 columns per row; output to /dev/null (PDF to a temporary file)\n");
    // Text and CSV twice, at a tenth and at the full count: a flat peak shows they stream.
    // JSON likewise since it streams too.
    for (const char* form : {"text", "csv", "json"}) {
        if (!wanted(form)) continue;
        Measure(form, big / 10);
        Measure(form, big);
    }
    if (wanted("html")) Measure("html", big);
    if (wanted("pdf")) Measure("pdf", pdfRows);
    // More rows than one sheet holds: the report goes on in further sheets.
    if (wanted("excel")) Measure("excel", (unsigned long)(150000 * scale));
    return 0;
}
