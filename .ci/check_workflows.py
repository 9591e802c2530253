#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The project's workflows, which can't run here, checked for what can be:
# each parses as YAML, sets its permissions, pins every action by a full
# commit with its version in a comment, and runs only commands that .ci/run
# runs too (every line of every run: step is a line of .ci/run).
import pathlib
import re
import sys

import yaml

top = pathlib.Path(__file__).resolve().parent.parent
ci_lines = {line.strip() for line in (top / '.ci' / 'run').read_text().splitlines()}
pinned = re.compile(r'^\s*(- )?uses: [\w.-]+/[\w./-]+@[0-9a-f]{40} # v\d+(\.\d+)*$')
faults = []
commands = 0
for name in ('ci.yml', 'release.yml', 'pages.yml'):
    path = top / '.github' / 'workflows' / name
    text = path.read_text()
    try:
        workflow = yaml.safe_load(text)
    except yaml.YAMLError as error:
        faults.append(f'{name}: not YAML: {error}')
        continue
    # YAML 1.1 reads the key on as true.
    if not isinstance(workflow, dict) or not (workflow.get('on') or workflow.get(True)):
        faults.append(f'{name}: no trigger (on:)')
        continue
    if 'permissions' not in workflow:
        faults.append(f'{name}: no permissions at the top, so every job would get the defaults')
    for line in text.splitlines():
        if re.match(r'^\s*(- )?uses:', line) and not pinned.match(line):
            faults.append(f'{name}: not pinned by a full commit with a version comment: {line.strip()}')
    for job_name, job in (workflow.get('jobs') or {}).items():
        steps = job.get('steps') or []
        if not steps:
            faults.append(f'{name}: job {job_name} has no steps')
        for step in steps:
            for line in str(step.get('run', '')).splitlines():
                line = line.strip()
                if not line:
                    continue
                commands += 1
                if line not in ci_lines:
                    faults.append(f'{name}: job {job_name} runs "{line}", which .ci/run does not')
for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
print(f'workflows: 3 parse, their {commands} commands are all run by .ci/run')
