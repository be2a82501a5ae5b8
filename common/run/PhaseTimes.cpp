/*
 * Times named phases one after another: begin ends the running phase and starts the next, noting
 * wall time, process CPU and the calling thread's CPU. The destructor closes the last phase and
 * prints both tables to stderr. Without OV_PHASE_TIMES every call returns at once.
 */
#include "PhaseTimes.h"

#include <algorithm>
#include <cstdio>

#include "Platform.h"

PhaseTimes::PhaseTimes() : m_enabled(!qEnvironmentVariableIsEmpty("OV_PHASE_TIMES")) {}

PhaseTimes::~PhaseTimes() {
    if (!m_enabled) return;
    endCurrent();
    std::fputs((table() + threadTable()).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void PhaseTimes::begin(const QString& name) {
    if (!m_enabled) return;
    endCurrent();
    m_current = name;
    m_wall.start();
    m_cpu = std::clock();  // the process's processor time, all threads together
    m_threadCpu = Platform::threadCpuSeconds();
}

void PhaseTimes::endCurrent() {
    // An empty name means no phase is running, so a repeated end records nothing, and neither does
    // a phase begun with an empty name.
    if (m_current.isEmpty()) return;
    const double cpu = double(std::clock() - m_cpu) / CLOCKS_PER_SEC;
    m_phases.push_back(
        {m_current, double(m_wall.nsecsElapsed()) / 1e9, cpu, Platform::threadCpuSeconds() - m_threadCpu});
    m_current.clear();
}

QString PhaseTimes::table() const {
    QString text;
    for (const Phase& phase : m_phases)
        text += QStringLiteral("phase\t%1\t%2\t%3\n")
                    .arg(phase.wall, 0, 'f', 3)
                    .arg(phase.cpu, 0, 'f', 3)
                    .arg(phase.name);
    return text;
}

QString PhaseTimes::threadTable() const {
    QString text;
    for (const Phase& phase : m_phases)
        text += QStringLiteral("thread\t%1\t%2\t%3\n")
                    .arg(phase.ownThreadCpu, 0, 'f', 3)
                    .arg(std::max(0.0, phase.cpu - phase.ownThreadCpu), 0, 'f', 3)
                    .arg(phase.name);
    return text;
}
