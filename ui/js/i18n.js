// Every text of the page in Spanish and English.
import { numberLocale } from './money.js';

const TEXT = {
  en: {
    'app.name': 'Tarvelle',
    'nav.board': 'Board', 'nav.list': 'List', 'nav.calendar': 'Calendar', 'nav.clients': 'Clients', 'nav.insight': 'Insight', 'nav.settings': 'Settings',
    'nav.main': 'Main', 'nav.profile': 'Profile',
    'slots.used': '{open} of {slots} slots taken', 'slots.full': 'Your slots are full',
    'search.label': 'Search commissions', 'search.placeholder': 'Search title, client, tag…',
    'date.day': 'dd', 'date.month': 'mm', 'date.year': 'yyyy', 'date.time': 'hh:mm', 'date.pick': 'Pick from the calendar', 'date.invalid': 'That is not a date: write it as {pattern}.',
    'quick.title': 'New commission', 'quick.titlePlaceholder': 'New commission title', 'quick.client': 'Client', 'quick.deadline': 'Deadline', 'quick.add': 'Add',
    'quick.added': 'Commission added', 'quick.needTitle': 'Give the commission a title first',
    'timer.start': 'Start timer', 'timer.stop': 'Stop timer', 'timer.idle': 'No timer running', 'timer.running': 'Working on {name}',
    'timer.total': 'in all', 'timer.sessionTitle': 'This session', 'timer.totalTitle': 'All the time worked on this commission',
    'host.none': 'Not connected to the Tarvelle program: changes are kept in this browser only.',
    'notice.stalled': 'The computer slept or the program stopped: the timer was stopped at the last moment it was seen running.',
    'notice.profileMissing': 'The data of this profile could not be read, so it starts empty.',
    'notice.profileDamaged': 'Opened empty; the damaged file was kept as {file} in the data folder ({folder}).',
    'notice.appDamaged': 'The settings could not be read and start anew; the damaged file was kept as {file} in the data folder ({folder}).',
    'notice.previousOpened': 'Opened the previous copy from {time}; the damaged file was kept as {file} in the data folder ({folder}).',
    'notice.previousOpenedUndated': 'Opened the previous copy; the damaged file was kept as {file} in the data folder ({folder}).',
    'notice.keptAside': 'Some values of this profile could not be read and were kept aside in its file, under names ending in “Unreadable”: {names}.',
    'save.failedFull': 'Not saved: the disk is full. Your changes are kept in this window; free some space.',
    'save.failed': 'Not saved: {error}. Your changes are kept in this window; Tarvelle tries again.',
    'save.recovered': 'Saved: your changes are on disk again.',
    'notice.dismiss': 'Dismiss',
    'update.offered': 'Version {version} is available.', 'update.install': 'Install and restart', 'update.installing': 'Installing version {version}…',
    'update.failed': 'The update could not be installed. Check your connection and try again.', 'update.retry': 'Try again', 'update.none': 'You have the latest version known.', 'update.packaged': 'Updates of Tarvelle come with your system’s software updates.',
    'stage.queued': 'Queued', 'stage.sketch': 'Sketch', 'stage.lineart': 'Line art', 'stage.colour': 'Colour', 'stage.review': 'Review', 'stage.delivered': 'Delivered',
    'stage.new': 'New stage',
    'type.illustration': 'Illustration', 'type.portrait': 'Portrait', 'type.character': 'Character design', 'type.emote': 'Emotes', 'type.refsheet': 'Reference sheet',
    'type.logo': 'Logo', 'type.comic': 'Comic', 'type.writing': 'Writing', 'type.design': 'Design', 'type.other': 'Other',
    'deadline.late': 'Late', 'deadline.today': 'Due today', 'deadline.tomorrow': 'Due tomorrow', 'deadline.none': 'No deadline', 'deadline.in': 'in {days} days',
    'pay.paid': 'Paid', 'pay.partial': 'Partly paid', 'pay.unpaid': 'Unpaid', 'pay.free': 'No price',
    'pay.over': 'Overpaid',
    'rev.over': '{over} over the included rounds', 'rev.count': '{used} of {included} revisions',
    'commission.untitled': 'Untitled commission', 'commission.open': 'Open {title}', 'commission.noClient': 'No client',
    'board.empty': 'Nothing here', 'board.moveLeft': 'Move {title} to the previous stage', 'board.moveRight': 'Move {title} to the next stage', 'board.recent': 'Delivered in the last 30 days',
    'start.title': 'Add your first commission', 'start.add': 'Write its title in the box at the top and press Enter; the client and the deadline can wait. N takes you there from anywhere.', 'start.addButton': 'Add a commission', 'start.columns': 'The columns are the stages of your work, from {first} to {last}: move a card with its arrows or by dragging it, and the last column keeps what you delivered.', 'start.timer': 'Start the timer with ▶ on a card: the running time shows at the top right, and in the notification area while the window is closed.',
    'list.title': 'Commissions', 'list.show': 'Show', 'list.open': 'Open', 'list.late': 'Late', 'list.all': 'All', 'list.archive': 'Archive (done)',
    'list.anyClient': 'All clients', 'list.anyTag': 'All tags', 'list.empty': 'No commission matches.', 'list.count': '{count} commissions', 'list.count.one': '1 commission',
    'col.title': 'Title', 'col.client': 'Client', 'col.type': 'Type', 'col.stage': 'Stage', 'col.deadline': 'Deadline', 'col.worked': 'Worked', 'col.price': 'Price',
    'col.balance': 'Balance', 'col.payment': 'Payment', 'col.timer': 'Timer', 'col.finish': 'Estimated finish', 'col.remaining': 'Still needed', 'col.hours': 'Hours',
    'col.rate': 'Rate (price ÷ hours)', 'col.earned': 'Earned', 'col.commissions': 'Commissions', 'col.date': 'Date', 'col.amount': 'Amount', 'col.kind': 'Kind',
    'col.start': 'Start', 'col.end': 'End', 'col.length': 'Length', 'col.note': 'Note', 'col.actions': 'Actions', 'col.outstanding': 'Outstanding',
    'cal.title': 'Calendar', 'cal.prev': 'Previous month', 'cal.next': 'Next month', 'cal.today': 'Today', 'cal.upcoming': 'Upcoming deliveries', 'cal.more': '+{count} more', 'cal.moreLabel': 'Show all {count} due {date}', 'cal.fewer': 'Show fewer',
    'cal.queue': 'Queue and estimates', 'cal.queueHint': 'Worked in deadline order at {hours} h a day on your work days.', 'cal.lateEstimate': 'Will miss its deadline',
    'cal.nothing': 'No deliveries in the next weeks.',
    'cal.queueDone': 'Whole queue done by {date}',
    'cal.typical': 'typical of {count} finished', 'cal.typicalHint': 'No estimate: the median hours of the {count} finished commissions of the type {type}', 'cal.typicalHint.one': 'No estimate: the hours of the one finished commission of the type {type}', 'cal.noType': 'without a type', 'cal.typicalNote': '≈ marks a commission without an hours estimate: it counts the median hours of the finished commissions of its type.', 'cal.unknown': 'Unknown: no estimate, and no finished commission of this type to go by', 'cal.unknownAfter': 'Unknown: comes after one of unknown length', 'cal.queueUnknown': 'When the whole queue is done is unknown: {count} open commissions have no hours estimate and no finished commission of their type to go by. Add an estimate to them.', 'cal.queueUnknown.one': 'When the whole queue is done is unknown: 1 open commission has no hours estimate and no finished commission of its type to go by. Add an estimate to it.', 'cal.queueEmpty': 'No open commissions in the queue.',
    'clients.title': 'Clients', 'clients.add': 'Add client', 'clients.namePlaceholder': 'Client name', 'clients.empty': 'No clients yet. Add one here, or write a client on a commission and they appear here.', 'clients.pick': 'Choose a client to see their commissions.',
    'clients.name': 'Name', 'clients.contact': 'Contact', 'clients.notes': 'Notes', 'clients.currency': 'Currency', 'clients.commissions': 'Their commissions',
    'clients.earned': 'Earned', 'clients.hours': 'Hours spent', 'clients.delete': 'Delete client', 'clients.deleteConfirm': 'Delete the client {name}? Their commissions stay.',
    'clients.exists': 'A client with that name already exists',
    'clients.publicCode': 'Code on the queue page',
    'insight.title': 'Insight', 'insight.hoursMonth': 'Hours this month', 'insight.earnedMonth': 'Earned this month', 'insight.outstanding': 'Outstanding payments',
    'insight.open': 'Open commissions', 'insight.byClient': 'Hours per client', 'insight.byType': 'Hours and rate per type', 'insight.byStage': 'Hours per stage',
    'insight.byCommission': 'Hours and rate per commission', 'insight.earnings': 'Earnings by month', 'insight.noData': 'Not enough data yet.', 'insight.nothingOwed': 'Nothing outstanding.', 'insight.noRate': '—',
    'insight.perHour': '{amount}/h',
    'insight.rate': 'Effective hourly rate', 'insight.rateHint': 'Hourly rates divide the prices of the commissions with recorded time by their hours, in each currency on its own.',
    'detail.title': 'Commission', 'detail.close': 'Close', 'detail.fields': 'Details', 'detail.titleField': 'Title', 'detail.client': 'Client', 'detail.type': 'Type',
    'detail.stage': 'Stage', 'detail.deadline': 'Deadline', 'detail.price': 'Price', 'detail.currency': 'Currency', 'detail.estimate': 'Hours needed (estimate)',
    'detail.tags': 'Tags (comma separated)', 'detail.links': 'Reference links (one per line)', 'detail.notes': 'Notes', 'detail.time': 'Time',
    'detail.worked': 'Worked {time}', 'detail.byStage': 'By stage', 'detail.addSession': 'Add a session', 'detail.sessionAdded': 'Session added', 'detail.noSessions': 'No sessions yet.',
    'detail.money': 'Money', 'detail.paid': 'Paid {paid} of {price}', 'detail.balance': 'Balance {balance}', 'detail.addPayment': 'Add payment', 'detail.noPayments': 'No payments yet.',
    'detail.overpaid': 'Overpaid by {amount}',
    'detail.deposit': 'Deposit', 'detail.instalment': 'Instalment', 'detail.revisions': 'Revisions', 'detail.included': 'Included rounds', 'detail.addRevision': 'Add revision round',
    'detail.noRevisions': 'No revision rounds yet.', 'detail.markDone': 'Mark as delivered', 'detail.reopen': 'Reopen', 'detail.delete': 'Delete commission',
    'detail.deleteConfirm': 'Delete the commission “{title}” with all its sessions and payments?', 'detail.edit': 'Edit', 'detail.save': 'Save', 'detail.cancel': 'Cancel',
    'detail.remove': 'Remove', 'detail.openLink': 'Open', 'detail.copyLink': 'Copy', 'detail.copied': 'Copied', 'detail.stageTime': '{stage}: {time}',
    'detail.editSession': 'Edit session', 'detail.removeSession': 'Remove session', 'detail.removePayment': 'Remove payment', 'detail.removeRevision': 'Remove revision',
    'session.invalid': 'Enter both a start and an end.', 'session.endBeforeStart': 'The end must come after the start.',
    'session.overlap': 'This time overlaps another session.', 'session.overlapRun': 'This time overlaps the timer that is running now.', 'session.future': 'A session cannot end in the future.',
    'payment.invalid': 'Enter an amount greater than zero and a date.',
    'payment.overConfirm': 'This payment is {over} more than the balance of {balance}. Record it anyway?', 'payment.recordOver': 'Record it', 'title.tooLong': 'Titles can be up to {max} characters; this one has {count}.', 'deadline.pastConfirm': 'The deadline {date} is in the past. Keep it?', 'deadline.keepPast': 'Keep it',
    'session.longConfirm': 'This session lasts {length}. Record it as it is?', 'session.keepLong': 'Record it',
    'amount.unreadable': 'That is not an amount: write it like 1,234.50.', 'amount.negative': 'An amount cannot be negative.', 'amount.tooLarge': 'Amounts go up to {max}.', 'amount.decimals': 'At most {n} decimals for {currency}.', 'amount.decimals0': '{currency} amounts have no decimals.', 'hours.unreadable': 'That is not a number of hours: write it like 12.5.', 'hours.negative': 'Hours cannot be negative.', 'hours.tooLarge': 'At most {max} hours.', 'hours.decimals': 'At most {n} decimals.', 'count.invalid': 'Enter a whole number, 0 or more.', 'currency.invalid': 'Use a three-letter currency code such as EUR or USD.', 'payment.amountMissing': 'Enter the amount received.', 'payment.zero': 'Enter an amount greater than zero.',
    'settings.title': 'Settings', 'settings.general': 'General', 'settings.language': 'Language', 'settings.tray': 'Keep running in the notification area when the window is closed',
    'settings.autostart': 'Start Tarvelle when I log in', 'settings.theme': 'Theme', 'settings.custom': 'Custom colours', 'settings.background': 'Background',
    'settings.dateOrder': 'Dates written as', 'settings.dateAuto': 'As on this computer ({example})', 'settings.dateDmy': 'Day/month/year (20/12/2026)', 'settings.dateMdy': 'Month/day/year (12/20/2026)', 'settings.dateYmd': 'Year-month-day (2026-12-20)',
    'settings.accent': 'Accent', 'settings.accent2': 'Second accent', 'settings.presence': 'Discord activity', 'settings.presenceOn': 'Show what I work on in Discord',
    'settings.presenceClient': 'Include the client’s name', 'settings.presenceHint': 'Shows the commission type and stage, and for how long. Client names stay private unless you allow them.',
    'settings.profiles': 'Profiles', 'settings.profileActive': 'active', 'settings.switch': 'Switch', 'settings.rename': 'Rename', 'settings.delete': 'Delete',
    'settings.newProfile': 'New profile name', 'settings.createProfile': 'Create and switch', 'settings.deleteProfileConfirm': 'Delete the profile “{name}” and all its data? This cannot be undone.',
    'settings.lastProfile': 'The last profile cannot be deleted.',
    'settings.slotsInvalid': 'Enter a whole number of slots from 1 to 999.', 'settings.hoursInvalid': 'Enter the hours you work on a work day, more than 0.',
    'settings.stages': 'Stages', 'settings.stageName': 'Name of stage {n}', 'settings.addStage': 'Add stage', 'settings.stageUp': 'Move up', 'settings.stageDown': 'Move down',
    'settings.stageRemove': 'Remove stage', 'settings.stageInUse': 'This stage still has commissions.', 'settings.stagesHint': 'The last stage means delivered: commissions there are done.',
    'settings.queue': 'Queue', 'settings.slots': 'Open slots', 'settings.hoursPerDay': 'Work hours per day', 'settings.workdays': 'Work days', 'settings.currency': 'Default currency',
    'settings.data': 'Sharing and backup', 'settings.exportSessions': 'Sessions as CSV', 'settings.exportCommissions': 'Commissions as CSV', 'settings.backup': 'Full backup (JSON)',
    'settings.import': 'Import a backup…', 'settings.queuePage': 'Public queue page', 'settings.queueNames': 'Show client names on the queue page', 'settings.queueDeadlines': 'Show deadlines on the queue page',
    'settings.queueTitle': 'Public queue page', 'settings.publicName': 'Public name', 'settings.publicNameHint': 'The name clients know you by', 'settings.publicNameLong': 'Keep the public name to 80 characters.', 'settings.openForCommissions': 'Open for commissions (shown with the free slots)', 'settings.queueTheme': 'Colours', 'settings.queueDark': 'Dark', 'settings.queueLight': 'Light', 'settings.queueLang': 'Language', 'settings.codesHint': 'Clients are shown by a code of their own that stays the same from one export to the next; tell each client theirs.', 'settings.newCodes': 'New codes for everyone', 'settings.newCodesConfirm': 'Give every client a new public code? The old codes stop appearing on the queue page.', 'settings.newCodesDone': 'Every client has a new code',
    'settings.publicNameSame': 'As on invoices: {name}',
    'settings.openData': 'Open the data folder', 'settings.about': 'About', 'settings.version': 'Version {version}', 'settings.help': 'Help', 'settings.shortcuts': 'Keyboard shortcuts',
    'settings.exported': 'Saved {file}',
    'import.confirm': 'Replace all the data of the profile “{name}” with this backup of {count} commissions?', 'import.confirm.one': 'Replace all the data of the profile “{name}” with this backup of 1 commission?', 'import.done': 'Backup imported',
    'import.notJson': 'This file is not a backup: it is not valid JSON. Nothing was changed.', 'import.notBackup': 'This file is not a Tarvelle backup. Nothing was changed.',
    'import.damaged': 'The backup is damaged ({detail}). Nothing was changed.',
    'board.showOlder': 'Show {count} older deliveries', 'board.showOlder.one': 'Show 1 older delivery', 'board.hideOlder': 'Hide older deliveries',
    'board.allDelivered': 'Every delivery',
    'fields.title': 'Custom fields',
    'fields.hint': 'Details of your own on every commission of this profile, shown in its dialog and in the commissions CSV.', 'fields.name': 'Field name',
    'fields.kind': 'Kind', 'fields.options': 'Options', 'fields.optionsHint': 'For a choice: options, separated by commas', 'fields.add': 'Add field',
    'fields.kind.text': 'Text', 'fields.kind.number': 'Number', 'fields.kind.link': 'Link', 'fields.kind.choice': 'Choice',
    'fields.remove': 'Remove the field {name}',
    'fields.removeConfirm': '{count} commissions have a value in this field. Remove the field and those values?',
    'fields.removeConfirm.one': '1 commission has a value in this field. Remove the field and that value?', 'fields.needName': 'Give the field a name.',
    'fields.nameTooLong': 'A field name has at most 60 characters.', 'fields.exists': 'There is a field with that name already.',
    'fields.kind.bad': 'Choose what kind of field it is.', 'fields.tooMany': 'A profile has at most 30 custom fields.',
    'fields.needOptions': 'A choice needs at least one option.', 'fields.gone': 'This field no longer exists.',
    'fields.tooLong': 'At most {max} characters.', 'fields.number': 'That is not a number.', 'fields.link': 'That is not a web address (http or https).',
    'fields.choice': 'Pick one of the options.',
    'csv.import': 'Import sessions from CSV…',
    'csv.notSessions': 'This file has no columns of sessions (a title, a start, and an end or a duration). Nothing was changed.',
    'csv.previewTitle': 'Import sessions', 'csv.summary': '{count} sessions will be added, {created} of them to new commissions.',
    'csv.summary.one': '1 session will be added.', 'csv.skipped': '{count} rows are left out.', 'csv.skipped.one': '1 row is left out.', 'csv.line': 'Line',
    'csv.what': 'What happens', 'csv.more': '…and {count} more rows.', 'csv.more.one': '…and 1 more row.', 'csv.confirm': 'Import {count} sessions', 'csv.confirm.one': 'Import 1 session',
    'csv.done': '{count} sessions imported', 'csv.done.one': '1 session imported', 'csv.status.add': 'Added to “{title}”',
    'csv.status.new': 'Added to a new commission', 'csv.status.duplicate': 'Already recorded', 'csv.status.overlap': 'Overlaps other work',
    'csv.status.future': 'Ends in the future', 'csv.noTitle': 'No commission title', 'csv.titleTooLong': 'Title longer than 200 characters',
    'csv.noStart': 'No start that can be read', 'csv.noEnd': 'No end or duration that can be read',
    'doc.invoice': 'Invoice', 'doc.receipt': 'Receipt', 'doc.saveInvoice': 'Save invoice', 'doc.saveReceipt': 'Save receipt', 'doc.save': 'Save',
    'doc.kind': 'Document', 'doc.issued.invoice': 'Invoice {number} of {date}', 'doc.issued.receipt': 'Receipt {number} of {date}',
    'doc.forPeriod': 'Invoice or receipt for a period', 'doc.nothing': 'Nothing was delivered or paid in this period.',
    'doc.noPayments': 'No payment recorded yet: a receipt needs one.', 'doc.settings': 'Invoices and receipts',
    'doc.settingsHint': 'Shown at the top of every invoice and receipt. Numbers follow each other; saving the same invoice again keeps its number.',
    'doc.name': 'Your name or business', 'doc.prefix': 'Number prefix', 'doc.next': 'Next invoice number', 'doc.receiptNext': 'Next receipt number',
    'doc.contact': 'Address and contact', 'doc.note': 'Note at the foot (payment details)', 'doc.badNumber': 'A number is a whole number from 1 on.',
    'doc.number': 'Number', 'doc.date': 'Date', 'doc.billTo': 'Bill to', 'doc.receivedFrom': 'Received from', 'doc.items': 'Work',
    'doc.description': 'Description', 'doc.delivered': 'Delivered', 'doc.inProgress': 'In progress', 'doc.payments': 'Payments', 'doc.total': 'Total',
    'doc.paid': 'Paid', 'doc.balance': 'Balance due', 'doc.received': 'Received', 'doc.stillOwed': 'Still owed', 'doc.period': 'Period: {from} to {to}',
    'nav.reports': 'Reports', 'report.title': 'Reports', 'report.csv': 'Save as CSV', 'report.period': 'Period', 'report.period.this-week': 'This week',
    'report.period.last-week': 'Last week', 'report.period.this-month': 'This month', 'report.period.last-month': 'Last month',
    'report.period.this-year': 'This year', 'report.period.custom': 'Custom', 'report.from': 'From', 'report.to': 'To', 'report.group': 'Group by',
    'report.by.client': 'Client', 'report.by.type': 'Type', 'report.by.stage': 'Stage', 'report.currency': 'Currency', 'report.billed': 'Billed',
    'report.rate': 'Effective rate', 'report.total': 'Total', 'report.noClient': 'No client', 'report.noType': 'No type',
    'report.pickRange': 'Choose the first and last day of the period.', 'report.backwards': 'The first day must not come after the last.',
    'report.empty': 'Nothing was worked, delivered, paid or owed in this period.', 'report.range': '{from} to {to}',
    'report.note': 'Hours: worked in the period. Billed: the price of work delivered in the period. Paid: payments dated in the period. Outstanding: delivered by the end of the period and not paid by then. Effective rate: paid divided by hours, in each currency.',
    'report.noteStage': 'Hours follow the stage each session was worked in; the money of each commission is shared between its stages by those hours (work without hours in the period counts for its present stage). Billed: delivered in the period. Paid: dated in the period. Outstanding: delivered by the end of the period and not paid by then. Effective rate: paid divided by hours.',
    'list.week': 'Due this week', 'list.sortBy': 'Sort by {column}', 'list.total': 'Total {currency} · {count} commissions',
    'list.total.one': 'Total {currency} · 1 commission', 'col.paid': 'Paid', 'timer.continue': 'Continue {name}',
    'timer.nothingToContinue': 'Nothing timed yet to continue.', 'keys.continue': 'Continue the commission worked on last',
    'day.0': 'Sun', 'day.1': 'Mon', 'day.2': 'Tue', 'day.3': 'Wed', 'day.4': 'Thu', 'day.5': 'Fri', 'day.6': 'Sat',
    'confirm.ok': 'Confirm', 'confirm.cancel': 'Cancel', 'confirm.title': 'Please confirm',
    'undo.undo': 'Undo', 'undo.session': 'Session deleted', 'undo.payment': 'Payment deleted', 'undo.revision': 'Revision deleted', 'undo.commission': '“{title}” deleted', 'undo.client': 'Client {name} deleted', 'undo.stage': 'Stage “{name}” removed', 'undo.delivered': '“{title}” delivered and moved to the archive',
    'presence.commission': 'Commission', 'presence.forClient': '{what} for {client}', 'presence.stage': 'Stage: {stage}', 'presence.hover': 'Working on a commission',
    'profile.defaultName': 'Personal',
    'queue.title': 'Commission queue', 'queue.position': '#', 'queue.alias': 'Client {code}', 'queue.updated': 'Updated {date}', 'queue.open': '{count} open commissions', 'queue.open.one': '1 open commission',
    'queue.late': 'Late', 'queue.status': 'Status', 'queue.openLabel': 'Open for commissions', 'queue.openYes': 'yes', 'queue.openNo': 'no', 'queue.free': '{count} free slots', 'queue.free.one': '1 free slot', 'queue.codesHint': 'Each client is listed by a code of their own, which stays the same from one update to the next.',
    'keys.title': 'Keyboard shortcuts', 'keys.new': 'New commission', 'keys.search': 'Search', 'keys.views': 'Go to a view', 'keys.timer': 'Start or stop the timer of the open or last timed commission',
    'keys.help': 'Show this help', 'keys.close': 'Close a dialog',
    'theme.amber': 'Amber', 'theme.ink': 'Ink', 'theme.moss': 'Moss', 'theme.paper': 'Paper', 'theme.sky': 'Sky', 'skip': 'Skip to content',
  },
  es: {
    'app.name': 'Tarvelle',
    'nav.board': 'Tablero', 'nav.list': 'Lista', 'nav.calendar': 'Calendario', 'nav.clients': 'Clientes', 'nav.insight': 'Análisis', 'nav.settings': 'Ajustes',
    'nav.main': 'Principal', 'nav.profile': 'Perfil',
    'slots.used': '{open} de {slots} plazas ocupadas', 'slots.full': 'Tus plazas están completas',
    'search.label': 'Buscar encargos', 'search.placeholder': 'Buscar título, cliente, etiqueta…',
    'date.day': 'dd', 'date.month': 'mm', 'date.year': 'aaaa', 'date.time': 'hh:mm', 'date.pick': 'Elegir en el calendario', 'date.invalid': 'Eso no es una fecha: escríbela como {pattern}.',
    'quick.title': 'Nuevo encargo', 'quick.titlePlaceholder': 'Título del nuevo encargo', 'quick.client': 'Cliente', 'quick.deadline': 'Entrega', 'quick.add': 'Añadir',
    'quick.added': 'Encargo añadido', 'quick.needTitle': 'Primero pon un título al encargo',
    'timer.start': 'Iniciar cronómetro', 'timer.stop': 'Parar cronómetro', 'timer.idle': 'Cronómetro parado', 'timer.running': 'Trabajando en {name}',
    'timer.total': 'en total', 'timer.sessionTitle': 'Esta sesión', 'timer.totalTitle': 'Todo el tiempo trabajado en este encargo',
    'host.none': 'Sin conexión con el programa Tarvelle: los cambios se guardan solo en este navegador.',
    'notice.stalled': 'El equipo estuvo en reposo o el programa se detuvo: el cronómetro se paró en el último momento en que seguía en marcha.',
    'notice.profileMissing': 'No se pudieron leer los datos de este perfil, así que empieza vacío.',
    'notice.profileDamaged': 'Abierto vacío; el archivo dañado se conservó como {file} en la carpeta de datos ({folder}).',
    'notice.appDamaged': 'No se pudieron leer los ajustes y empiezan de nuevo; el archivo dañado se conservó como {file} en la carpeta de datos ({folder}).',
    'notice.previousOpened': 'Se abrió la copia anterior, del {time}; el archivo dañado se conservó como {file} en la carpeta de datos ({folder}).',
    'notice.previousOpenedUndated': 'Se abrió la copia anterior; el archivo dañado se conservó como {file} en la carpeta de datos ({folder}).',
    'notice.keptAside': 'Algunos valores de este perfil no se pudieron leer y se conservaron aparte en su archivo, con nombres que acaban en «Unreadable»: {names}.',
    'save.failedFull': 'No se guardó: el disco está lleno. Tus cambios se conservan en esta ventana; libera algo de espacio.',
    'save.failed': 'No se guardó: {error}. Tus cambios se conservan en esta ventana; Tarvelle vuelve a intentarlo.',
    'save.recovered': 'Guardado: tus cambios vuelven a estar en el disco.',
    'notice.dismiss': 'Cerrar',
    'update.offered': 'La versión {version} está disponible.', 'update.install': 'Instalar y reiniciar', 'update.installing': 'Instalando la versión {version}…',
    'update.failed': 'No se pudo instalar la actualización. Comprueba la conexión e inténtalo de nuevo.', 'update.retry': 'Reintentar', 'update.none': 'Tienes la última versión conocida.', 'update.packaged': 'Las actualizaciones de Tarvelle llegan con las del software de tu sistema.',
    'stage.queued': 'En cola', 'stage.sketch': 'Boceto', 'stage.lineart': 'Líneas', 'stage.colour': 'Color', 'stage.review': 'Revisión', 'stage.delivered': 'Entregado',
    'stage.new': 'Nueva etapa',
    'type.illustration': 'Ilustración', 'type.portrait': 'Retrato', 'type.character': 'Diseño de personaje', 'type.emote': 'Emotes', 'type.refsheet': 'Hoja de referencia',
    'type.logo': 'Logotipo', 'type.comic': 'Cómic', 'type.writing': 'Escritura', 'type.design': 'Diseño', 'type.other': 'Otro',
    'deadline.late': 'Atrasada', 'deadline.today': 'Se entrega hoy', 'deadline.tomorrow': 'Se entrega mañana', 'deadline.none': 'Sin fecha', 'deadline.in': 'en {days} días',
    'pay.paid': 'Pagado', 'pay.partial': 'Pago parcial', 'pay.unpaid': 'Sin pagar', 'pay.free': 'Sin precio',
    'pay.over': 'Pagado de más',
    'rev.over': '{over} por encima de las rondas incluidas', 'rev.count': '{used} de {included} revisiones',
    'commission.untitled': 'Encargo sin título', 'commission.open': 'Abrir {title}', 'commission.noClient': 'Sin cliente',
    'board.empty': 'Nada por aquí', 'board.moveLeft': 'Pasar {title} a la etapa anterior', 'board.moveRight': 'Pasar {title} a la etapa siguiente', 'board.recent': 'Entregados en los últimos 30 días',
    'start.title': 'Añade tu primer encargo', 'start.add': 'Escribe su título en la casilla de arriba y pulsa Intro; el cliente y la fecha de entrega pueden esperar. La tecla N te lleva allí desde cualquier sitio.', 'start.addButton': 'Añadir un encargo', 'start.columns': 'Las columnas son las etapas de tu trabajo, de {first} a {last}: mueve una tarjeta con sus flechas o arrastrándola; la última columna guarda lo que entregaste.', 'start.timer': 'Inicia el cronómetro con ▶ en una tarjeta: el tiempo en marcha se ve arriba a la derecha, y en el área de notificación mientras la ventana está cerrada.',
    'list.title': 'Encargos', 'list.show': 'Mostrar', 'list.open': 'Abiertos', 'list.late': 'Atrasados', 'list.all': 'Todos', 'list.archive': 'Archivo (terminados)',
    'list.anyClient': 'Todos los clientes', 'list.anyTag': 'Todas las etiquetas', 'list.empty': 'Ningún encargo coincide.', 'list.count': '{count} encargos', 'list.count.one': '1 encargo',
    'col.title': 'Título', 'col.client': 'Cliente', 'col.type': 'Tipo', 'col.stage': 'Etapa', 'col.deadline': 'Entrega', 'col.worked': 'Trabajado', 'col.price': 'Precio',
    'col.balance': 'Pendiente', 'col.payment': 'Pago', 'col.timer': 'Cronómetro', 'col.finish': 'Fin estimado', 'col.remaining': 'Falta', 'col.hours': 'Horas',
    'col.rate': 'Tarifa (precio ÷ horas)', 'col.earned': 'Cobrado', 'col.commissions': 'Encargos', 'col.date': 'Fecha', 'col.amount': 'Importe', 'col.kind': 'Tipo',
    'col.start': 'Inicio', 'col.end': 'Fin', 'col.length': 'Duración', 'col.note': 'Nota', 'col.actions': 'Acciones', 'col.outstanding': 'Por cobrar',
    'cal.title': 'Calendario', 'cal.prev': 'Mes anterior', 'cal.next': 'Mes siguiente', 'cal.today': 'Hoy', 'cal.upcoming': 'Próximas entregas', 'cal.more': '+{count} más', 'cal.moreLabel': 'Mostrar las {count} entregas del {date}', 'cal.fewer': 'Mostrar menos',
    'cal.queue': 'Cola y estimaciones', 'cal.queueHint': 'Trabajando por orden de entrega, {hours} h al día en tus días laborables.', 'cal.lateEstimate': 'No llegará a tiempo',
    'cal.nothing': 'No hay entregas en las próximas semanas.',
    'cal.queueDone': 'Toda la cola terminada el {date}',
    'cal.typical': 'lo habitual en {count} terminados', 'cal.typical.one': 'lo habitual en 1 terminado', 'cal.typicalHint': 'Sin estimación: la mediana de horas de los {count} encargos terminados del tipo {type}', 'cal.typicalHint.one': 'Sin estimación: las horas del único encargo terminado del tipo {type}', 'cal.noType': 'sin tipo', 'cal.typicalNote': '≈ marca un encargo sin estimación de horas: cuenta la mediana de horas de los encargos terminados de su tipo.', 'cal.unknown': 'Desconocida: sin estimación ni encargos terminados de este tipo en que basarse', 'cal.unknownAfter': 'Desconocida: va después de uno de duración desconocida', 'cal.queueUnknown': 'No se sabe cuándo acabará la cola: {count} encargos abiertos no tienen estimación de horas ni encargos terminados de su tipo en que basarse. Añádeles una estimación.', 'cal.queueUnknown.one': 'No se sabe cuándo acabará la cola: 1 encargo abierto no tiene estimación de horas ni encargos terminados de su tipo en que basarse. Añádele una estimación.', 'cal.queueEmpty': 'No hay encargos abiertos en la cola.',
    'clients.title': 'Clientes', 'clients.add': 'Añadir cliente', 'clients.namePlaceholder': 'Nombre del cliente', 'clients.empty': 'Aún no hay clientes. Añade uno aquí, o escribe el cliente de un encargo y aparecerá aquí.', 'clients.pick': 'Elige un cliente para ver sus encargos.',
    'clients.name': 'Nombre', 'clients.contact': 'Contacto', 'clients.notes': 'Notas', 'clients.currency': 'Moneda', 'clients.commissions': 'Sus encargos',
    'clients.earned': 'Cobrado', 'clients.hours': 'Horas dedicadas', 'clients.delete': 'Eliminar cliente', 'clients.deleteConfirm': '¿Eliminar el cliente {name}? Sus encargos se conservan.',
    'clients.exists': 'Ya existe un cliente con ese nombre',
    'clients.publicCode': 'Código en la página de la cola',
    'insight.title': 'Análisis', 'insight.hoursMonth': 'Horas este mes', 'insight.earnedMonth': 'Cobrado este mes', 'insight.outstanding': 'Pagos pendientes',
    'insight.open': 'Encargos abiertos', 'insight.byClient': 'Horas por cliente', 'insight.byType': 'Horas y tarifa por tipo', 'insight.byStage': 'Horas por etapa',
    'insight.byCommission': 'Horas y tarifa por encargo', 'insight.earnings': 'Ingresos por mes', 'insight.noData': 'Aún no hay datos suficientes.', 'insight.nothingOwed': 'Nada pendiente de cobro.', 'insight.noRate': '—',
    'insight.perHour': '{amount}/h',
    'insight.rate': 'Tarifa efectiva por hora', 'insight.rateHint': 'Las tarifas por hora dividen el precio de los encargos con tiempo registrado entre sus horas, cada moneda por separado.',
    'detail.title': 'Encargo', 'detail.close': 'Cerrar', 'detail.fields': 'Datos', 'detail.titleField': 'Título', 'detail.client': 'Cliente', 'detail.type': 'Tipo',
    'detail.stage': 'Etapa', 'detail.deadline': 'Entrega', 'detail.price': 'Precio', 'detail.currency': 'Moneda', 'detail.estimate': 'Horas necesarias (estimación)',
    'detail.tags': 'Etiquetas (separadas por comas)', 'detail.links': 'Enlaces de referencia (uno por línea)', 'detail.notes': 'Notas', 'detail.time': 'Tiempo',
    'detail.worked': 'Trabajado {time}', 'detail.byStage': 'Por etapa', 'detail.addSession': 'Añadir sesión', 'detail.sessionAdded': 'Sesión añadida', 'detail.noSessions': 'Aún no hay sesiones.',
    'detail.money': 'Dinero', 'detail.paid': 'Pagado {paid} de {price}', 'detail.balance': 'Pendiente {balance}', 'detail.addPayment': 'Añadir pago', 'detail.noPayments': 'Aún no hay pagos.',
    'detail.overpaid': 'Pagado de más: {amount}',
    'detail.deposit': 'Anticipo', 'detail.instalment': 'Plazo', 'detail.revisions': 'Revisiones', 'detail.included': 'Rondas incluidas', 'detail.addRevision': 'Añadir ronda de revisión',
    'detail.noRevisions': 'Aún no hay rondas de revisión.', 'detail.markDone': 'Marcar como entregado', 'detail.reopen': 'Reabrir', 'detail.delete': 'Eliminar encargo',
    'detail.deleteConfirm': '¿Eliminar el encargo «{title}» con todas sus sesiones y pagos?', 'detail.edit': 'Editar', 'detail.save': 'Guardar', 'detail.cancel': 'Cancelar',
    'detail.remove': 'Quitar', 'detail.openLink': 'Abrir', 'detail.copyLink': 'Copiar', 'detail.copied': 'Copiado', 'detail.stageTime': '{stage}: {time}',
    'detail.editSession': 'Editar sesión', 'detail.removeSession': 'Quitar sesión', 'detail.removePayment': 'Quitar pago', 'detail.removeRevision': 'Quitar revisión',
    'session.invalid': 'Indica un inicio y un fin.', 'session.endBeforeStart': 'El fin debe ser posterior al inicio.',
    'session.overlap': 'Este tiempo se solapa con otra sesión.', 'session.overlapRun': 'Este tiempo se solapa con el cronómetro en marcha.', 'session.future': 'Una sesión no puede terminar en el futuro.',
    'payment.invalid': 'Indica un importe mayor que cero y una fecha.',
    'payment.overConfirm': 'Este pago supera en {over} lo pendiente ({balance}). ¿Lo registras igualmente?', 'payment.recordOver': 'Registrarlo', 'title.tooLong': 'Los títulos pueden tener hasta {max} caracteres; este tiene {count}.', 'deadline.pastConfirm': 'La fecha de entrega {date} ya ha pasado. ¿La mantienes?', 'deadline.keepPast': 'Mantenerla',
    'session.longConfirm': 'Esta sesión dura {length}. ¿La registras tal cual?', 'session.keepLong': 'Registrarla',
    'amount.unreadable': 'Eso no es un importe: escríbelo como 1.234,50.', 'amount.negative': 'Un importe no puede ser negativo.', 'amount.tooLarge': 'Los importes llegan hasta {max}.', 'amount.decimals': 'Como mucho {n} decimales en {currency}.', 'amount.decimals0': 'Los importes en {currency} no llevan decimales.', 'hours.unreadable': 'Eso no es un número de horas: escríbelo como 12,5.', 'hours.negative': 'Las horas no pueden ser negativas.', 'hours.tooLarge': 'Como mucho {max} horas.', 'hours.decimals': 'Como mucho {n} decimales.', 'count.invalid': 'Indica un número entero, 0 o más.', 'currency.invalid': 'Usa un código de moneda de tres letras, como EUR o USD.', 'payment.amountMissing': 'Indica el importe recibido.', 'payment.zero': 'Indica un importe mayor que cero.',
    'settings.title': 'Ajustes', 'settings.general': 'General', 'settings.language': 'Idioma', 'settings.tray': 'Seguir en el área de notificación al cerrar la ventana',
    'settings.autostart': 'Iniciar Tarvelle al iniciar sesión', 'settings.theme': 'Tema', 'settings.custom': 'Colores personalizados', 'settings.background': 'Fondo',
    'settings.dateOrder': 'Fechas escritas como', 'settings.dateAuto': 'Como en este equipo ({example})', 'settings.dateDmy': 'Día/mes/año (20/12/2026)', 'settings.dateMdy': 'Mes/día/año (12/20/2026)', 'settings.dateYmd': 'Año-mes-día (2026-12-20)',
    'settings.accent': 'Acento', 'settings.accent2': 'Segundo acento', 'settings.presence': 'Actividad en Discord', 'settings.presenceOn': 'Mostrar en Discord en qué trabajo',
    'settings.presenceClient': 'Incluir el nombre del cliente', 'settings.presenceHint': 'Muestra el tipo de encargo, la etapa y cuánto tiempo llevas. El nombre del cliente es privado salvo que lo permitas.',
    'settings.profiles': 'Perfiles', 'settings.profileActive': 'activo', 'settings.switch': 'Cambiar', 'settings.rename': 'Renombrar', 'settings.delete': 'Eliminar',
    'settings.newProfile': 'Nombre del nuevo perfil', 'settings.createProfile': 'Crear y cambiar', 'settings.deleteProfileConfirm': '¿Eliminar el perfil «{name}» y todos sus datos? No se puede deshacer.',
    'settings.lastProfile': 'El último perfil no se puede eliminar.',
    'settings.slotsInvalid': 'Indica un número entero de plazas entre 1 y 999.', 'settings.hoursInvalid': 'Indica las horas que trabajas un día laborable, más de 0.',
    'settings.stages': 'Etapas', 'settings.stageName': 'Nombre de la etapa {n}', 'settings.addStage': 'Añadir etapa', 'settings.stageUp': 'Subir', 'settings.stageDown': 'Bajar',
    'settings.stageRemove': 'Quitar etapa', 'settings.stageInUse': 'Esta etapa aún tiene encargos.', 'settings.stagesHint': 'La última etapa significa entregado: los encargos que están en ella se dan por terminados.',
    'settings.queue': 'Cola', 'settings.slots': 'Plazas abiertas', 'settings.hoursPerDay': 'Horas de trabajo al día', 'settings.workdays': 'Días laborables', 'settings.currency': 'Moneda por defecto',
    'settings.data': 'Compartir y copias de seguridad', 'settings.exportSessions': 'Sesiones en CSV', 'settings.exportCommissions': 'Encargos en CSV', 'settings.backup': 'Copia completa (JSON)',
    'settings.import': 'Importar una copia…', 'settings.queuePage': 'Página pública de la cola', 'settings.queueNames': 'Mostrar los nombres de los clientes en la página de la cola', 'settings.queueDeadlines': 'Mostrar las fechas de entrega en la página de la cola',
    'settings.queueTitle': 'Página pública de la cola', 'settings.publicName': 'Nombre público', 'settings.publicNameHint': 'El nombre con que te conocen tus clientes', 'settings.publicNameLong': 'El nombre público puede tener hasta 80 caracteres.', 'settings.openForCommissions': 'Abierto a encargos (se muestra con las plazas libres)', 'settings.queueTheme': 'Colores', 'settings.queueDark': 'Oscuros', 'settings.queueLight': 'Claros', 'settings.queueLang': 'Idioma', 'settings.codesHint': 'Los clientes aparecen con un código propio que no cambia de una exportación a otra; dile a cada cliente el suyo.', 'settings.newCodes': 'Códigos nuevos para todos', 'settings.newCodesConfirm': '¿Dar a cada cliente un código público nuevo? Los códigos anteriores dejarán de aparecer en la página de la cola.', 'settings.newCodesDone': 'Cada cliente tiene un código nuevo',
    'settings.publicNameSame': 'Como en las facturas: {name}',
    'settings.openData': 'Abrir la carpeta de datos', 'settings.about': 'Acerca de', 'settings.version': 'Versión {version}', 'settings.help': 'Ayuda', 'settings.shortcuts': 'Atajos de teclado',
    'settings.exported': 'Guardado {file}',
    'import.confirm': '¿Sustituir todos los datos del perfil «{name}» por esta copia de {count} encargos?', 'import.confirm.one': '¿Sustituir todos los datos del perfil «{name}» por esta copia de 1 encargo?', 'import.done': 'Copia importada',
    'import.notJson': 'Este archivo no es una copia: no es JSON válido. No se ha cambiado nada.', 'import.notBackup': 'Este archivo no es una copia de Tarvelle. No se ha cambiado nada.',
    'import.damaged': 'La copia está dañada ({detail}). No se ha cambiado nada.',
    'board.showOlder': 'Mostrar {count} entregas anteriores', 'board.showOlder.one': 'Mostrar 1 entrega anterior',
    'board.hideOlder': 'Ocultar las entregas anteriores', 'board.allDelivered': 'Todas las entregas',
    'fields.title': 'Campos propios', 'fields.hint': 'Datos tuyos en cada encargo de este perfil, en su diálogo y en el CSV de encargos.',
    'fields.name': 'Nombre del campo', 'fields.kind': 'Tipo', 'fields.options': 'Opciones',
    'fields.optionsHint': 'Para una lista: opciones separadas por comas', 'fields.add': 'Añadir campo', 'fields.kind.text': 'Texto',
    'fields.kind.number': 'Número', 'fields.kind.link': 'Enlace', 'fields.kind.choice': 'Lista', 'fields.remove': 'Quitar el campo {name}',
    'fields.removeConfirm': '{count} encargos tienen un valor en este campo. ¿Quitar el campo y esos valores?',
    'fields.removeConfirm.one': '1 encargo tiene un valor en este campo. ¿Quitar el campo y ese valor?', 'fields.needName': 'Ponle un nombre al campo.',
    'fields.nameTooLong': 'Un nombre de campo tiene como mucho 60 caracteres.', 'fields.exists': 'Ya hay un campo con ese nombre.',
    'fields.kind.bad': 'Elige qué tipo de campo es.', 'fields.tooMany': 'Un perfil tiene como mucho 30 campos propios.',
    'fields.needOptions': 'Una lista necesita al menos una opción.', 'fields.gone': 'Este campo ya no existe.',
    'fields.tooLong': 'Como mucho {max} caracteres.', 'fields.number': 'Eso no es un número.', 'fields.link': 'Eso no es una dirección web (http o https).',
    'fields.choice': 'Elige una de las opciones.',
    'csv.import': 'Importar sesiones de un CSV…',
    'csv.notSessions': 'Este archivo no tiene columnas de sesiones (un título, un inicio y un fin o una duración). No se ha cambiado nada.',
    'csv.previewTitle': 'Importar sesiones', 'csv.summary': 'Se añadirán {count} sesiones, {created} de ellas a encargos nuevos.',
    'csv.summary.one': 'Se añadirá 1 sesión.', 'csv.skipped': 'Se dejan fuera {count} filas.', 'csv.skipped.one': 'Se deja fuera 1 fila.',
    'csv.line': 'Línea', 'csv.what': 'Qué pasará', 'csv.more': '…y {count} filas más.', 'csv.more.one': '…y 1 fila más.', 'csv.confirm': 'Importar {count} sesiones',
    'csv.confirm.one': 'Importar 1 sesión', 'csv.done': '{count} sesiones importadas', 'csv.done.one': '1 sesión importada',
    'csv.status.add': 'Se añade a «{title}»', 'csv.status.new': 'Se añade a un encargo nuevo', 'csv.status.duplicate': 'Ya registrada',
    'csv.status.overlap': 'Se solapa con otro trabajo', 'csv.status.future': 'Termina en el futuro', 'csv.noTitle': 'Sin título de encargo',
    'csv.titleTooLong': 'Título de más de 200 caracteres', 'csv.noStart': 'Sin un inicio legible', 'csv.noEnd': 'Sin un fin ni una duración legibles',
    'doc.invoice': 'Factura', 'doc.receipt': 'Recibo', 'doc.saveInvoice': 'Guardar factura', 'doc.saveReceipt': 'Guardar recibo', 'doc.save': 'Guardar',
    'doc.kind': 'Documento', 'doc.issued.invoice': 'Factura {number} del {date}', 'doc.issued.receipt': 'Recibo {number} del {date}',
    'doc.forPeriod': 'Factura o recibo de un periodo', 'doc.nothing': 'En este periodo no se entregó ni se pagó nada.',
    'doc.noPayments': 'Aún no hay pagos: un recibo necesita alguno.', 'doc.settings': 'Facturas y recibos',
    'doc.settingsHint': 'Aparece en la cabecera de cada factura y recibo. Los números son correlativos; guardar de nuevo la misma factura conserva su número.',
    'doc.name': 'Tu nombre o negocio', 'doc.prefix': 'Prefijo del número', 'doc.next': 'Próximo número de factura',
    'doc.receiptNext': 'Próximo número de recibo', 'doc.contact': 'Dirección y contacto', 'doc.note': 'Nota al pie (datos de pago)',
    'doc.badNumber': 'Un número es un entero a partir de 1.', 'doc.number': 'Número', 'doc.date': 'Fecha', 'doc.billTo': 'Facturar a',
    'doc.receivedFrom': 'Recibido de', 'doc.items': 'Trabajos', 'doc.description': 'Descripción', 'doc.delivered': 'Entregado',
    'doc.inProgress': 'En curso', 'doc.payments': 'Pagos', 'doc.total': 'Total', 'doc.paid': 'Pagado', 'doc.balance': 'Pendiente de pago',
    'doc.received': 'Recibido', 'doc.stillOwed': 'Pendiente', 'doc.period': 'Periodo: del {from} al {to}',
    'nav.reports': 'Informes', 'report.title': 'Informes', 'report.csv': 'Guardar en CSV', 'report.period': 'Periodo',
    'report.period.this-week': 'Esta semana', 'report.period.last-week': 'La semana pasada', 'report.period.this-month': 'Este mes',
    'report.period.last-month': 'El mes pasado', 'report.period.this-year': 'Este año', 'report.period.custom': 'Personalizado', 'report.from': 'Desde',
    'report.to': 'Hasta', 'report.group': 'Agrupar por', 'report.by.client': 'Cliente', 'report.by.type': 'Tipo', 'report.by.stage': 'Etapa',
    'report.currency': 'Moneda', 'report.billed': 'Facturado', 'report.rate': 'Tarifa efectiva', 'report.total': 'Total', 'report.noClient': 'Sin cliente',
    'report.noType': 'Sin tipo', 'report.pickRange': 'Elige el primer y el último día del periodo.',
    'report.backwards': 'El primer día no puede ser posterior al último.',
    'report.empty': 'En este periodo no hubo trabajo, entregas, pagos ni importes pendientes.', 'report.range': 'Del {from} al {to}',
    'report.note': 'Horas: trabajadas en el periodo. Facturado: el precio de lo entregado en el periodo. Pagado: pagos con fecha en el periodo. Por cobrar: entregado antes del fin del periodo y sin pagar entonces. Tarifa efectiva: lo pagado dividido entre las horas, en cada moneda.',
    'report.noteStage': 'Las horas siguen la etapa en que se trabajó cada sesión; el dinero de cada encargo se reparte entre sus etapas según esas horas (lo que no tiene horas en el periodo cuenta para su etapa actual). Facturado: entregado en el periodo. Pagado: con fecha en el periodo. Por cobrar: entregado antes del fin del periodo y sin pagar entonces. Tarifa efectiva: lo pagado dividido entre las horas.',
    'list.week': 'Para esta semana', 'list.sortBy': 'Ordenar por {column}', 'list.total': 'Total {currency} · {count} encargos',
    'list.total.one': 'Total {currency} · 1 encargo', 'col.paid': 'Pagado', 'timer.continue': 'Continuar {name}',
    'timer.nothingToContinue': 'Aún no hay trabajo cronometrado que continuar.', 'keys.continue': 'Continuar el último encargo en el que trabajaste',
    'day.0': 'dom', 'day.1': 'lun', 'day.2': 'mar', 'day.3': 'mié', 'day.4': 'jue', 'day.5': 'vie', 'day.6': 'sáb',
    'confirm.ok': 'Confirmar', 'confirm.cancel': 'Cancelar', 'confirm.title': 'Confirma, por favor',
    'undo.undo': 'Deshacer', 'undo.session': 'Sesión eliminada', 'undo.payment': 'Pago eliminado', 'undo.revision': 'Revisión eliminada', 'undo.commission': '«{title}» eliminado', 'undo.client': 'Cliente {name} eliminado', 'undo.stage': 'Etapa «{name}» quitada', 'undo.delivered': '«{title}» entregado y pasado al archivo',
    'presence.commission': 'Encargo', 'presence.forClient': '{what} para {client}', 'presence.stage': 'Etapa: {stage}', 'presence.hover': 'Trabajando en un encargo',
    'profile.defaultName': 'Personal',
    'queue.title': 'Cola de encargos', 'queue.position': 'n.º', 'queue.alias': 'Cliente {code}', 'queue.updated': 'Actualizado el {date}', 'queue.open': '{count} encargos abiertos', 'queue.open.one': '1 encargo abierto',
    'queue.late': 'Con retraso', 'queue.status': 'Estado', 'queue.openLabel': 'Abierto a encargos', 'queue.openYes': 'sí', 'queue.openNo': 'no', 'queue.free': '{count} plazas libres', 'queue.free.one': '1 plaza libre', 'queue.codesHint': 'Cada cliente aparece con un código propio, que no cambia de una actualización a otra.',
    'keys.title': 'Atajos de teclado', 'keys.new': 'Nuevo encargo', 'keys.search': 'Buscar', 'keys.views': 'Ir a una vista', 'keys.timer': 'Iniciar o parar el cronómetro del encargo abierto o del último cronometrado',
    'keys.help': 'Mostrar esta ayuda', 'keys.close': 'Cerrar un diálogo',
    'theme.amber': 'Ámbar', 'theme.ink': 'Tinta', 'theme.moss': 'Musgo', 'theme.paper': 'Papel', 'theme.sky': 'Cielo', 'skip': 'Saltar al contenido',
  },
};

/** Adds a module's own texts, in both languages. */
export function addTexts(table) {
  for (const language of Object.keys(TEXT)) Object.assign(TEXT[language], table[language] || {});
}

export const COMMISSION_TYPES = ['illustration', 'portrait', 'character', 'emote', 'refsheet', 'logo', 'comic', 'writing', 'design', 'other'];

let lang = 'es';
/** Texts asked for that have no translation; the page tests keep this empty. */
export const missingTexts = new Set();

export function setLang(value) {
  lang = value === 'en' ? 'en' : 'es';
  document.documentElement.lang = lang;
}

/** Runs `fn` with texts and dates in another language (a file written in the language chosen for it). */
export function inLang(value, fn) {
  const saved = lang;
  lang = value === 'en' ? 'en' : 'es';
  try {
    return fn();
  } finally {
    lang = saved;
  }
}

const collators = new Map();
/**
 * Compares names as people read them in the interface language: letters before their accents
 * and case, and numbers by their value ("Client 2" before "Client 10").
 */
export function compareNames(a, b) {
  if (!collators.has(lang)) collators.set(lang, new Intl.Collator(lang, { sensitivity: 'base', numeric: true }));
  return collators.get(lang).compare(a, b);
}

export function getLang() {
  return lang;
}

export function t(key, vars) {
  // A count of one takes the singular text where there is one ("1 commission").
  if (vars && vars.count === 1 && TEXT[lang][`${key}.one`] !== undefined) key = `${key}.one`;
  let text = TEXT[lang][key];
  if (text === undefined) {
    missingTexts.add(`${lang}:${key}`);
    text = TEXT.en[key] ?? key;
  }
  // The date pattern a message names is the one the fields use now.
  if (text.includes('{pattern}') && !(vars && 'pattern' in vars)) vars = { ...vars, pattern: datePattern() };
  if (vars) text = text.replace(/\{(\w+)\}/g, (m, name) => (name in vars ? String(vars[name]) : m));
  return text;
}

export function stageName(doc, id) {
  const stage = doc.stages.find((s) => s && String(s.id) === String(id));
  if (stage && typeof stage.name === 'string' && stage.name.trim()) return stage.name;
  return TEXT[lang][`stage.${id}`] ?? String(id ?? '');
}

/** Every name a stage goes by: its own, and its built-in name in each language. */
export function stageNames(doc, id) {
  const out = [stageName(doc, id)];
  for (const l of Object.keys(TEXT)) if (TEXT[l][`stage.${id}`] !== undefined) out.push(TEXT[l][`stage.${id}`]);
  return out;
}

/** Built-in types are stored by key and shown translated; anything else is the user's own text. */
export function typeName(type) {
  if (!type) return '';
  return COMMISSION_TYPES.includes(type) ? t(`type.${type}`) : String(type);
}

export function typeKey(text) {
  const clean = String(text || '').trim();
  for (const key of COMMISSION_TYPES) {
    if (clean === key || clean.toLowerCase() === TEXT.en[`type.${key}`].toLowerCase() || clean.toLowerCase() === TEXT.es[`type.${key}`].toLowerCase()) return key;
  }
  return clean;
}

export function dayName(n) {
  return t(`day.${n}`);
}

// Dates are written in the system's own convention when the system speaks the interface's
// language (en-US puts the month first, en-GB the day), else in that language's usual one;
// the user may choose the order instead (app.json "dateOrder").
const DATE_ORDERS = { dmy: ['day', 'month', 'year'], mdy: ['month', 'day', 'year'], ymd: ['year', 'month', 'day'] };
let orderChoice = 'auto';

export function setDateOrder(choice) {
  orderChoice = DATE_ORDERS[choice] ? choice : 'auto';
}

export function dateOrderChoice() {
  return orderChoice;
}

/** The locale dates follow: the system's first one of the interface's language, or that language's usual one. */
export function dateLocale() {
  const system = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language]).filter(Boolean);
  // Worked out once for each language and list of system languages: every date shown asks for it.
  const asked = `${lang}|${system.join(',')}`;
  if (localeFound.asked === asked) return localeFound.locale;
  localeFound = { asked, locale: findLocale(system) };
  return localeFound.locale;
}

let localeFound = { asked: '', locale: '' };

function findLocale(system) {
  for (const tag of system) {
    const clean = String(tag).replace(/_/g, '-');
    if (clean.toLowerCase().split('-')[0] !== lang) continue;
    try {
      return Intl.DateTimeFormat.supportedLocalesOf([clean])[0] || clean;
    } catch {
      // Not a tag this engine reads: look further.
    }
  }
  return lang === 'es' ? 'es-ES' : 'en-GB';
}

// Date formats are costly to create, so each one is made once per language and locale.
const formats = new Map();
function format(name, options) {
  const locale = dateLocale();
  const key = `${lang}|${locale}|${name}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, options);
    formats.set(key, f);
  }
  return f;
}

const noon = (dateText) => {
  const [y, m, d] = dateText.split('-').map(Number);
  return new Date(y, m - 1, d, 12);
};

/** A month as a heading ("December 2026" / "Diciembre de 2026"): only the first letter is raised. */
export function monthName(year, month) {
  const text = format('month', { month: 'long', year: 'numeric' }).format(new Date(year, month - 1, 1));
  return text.charAt(0).toLocaleUpperCase(dateLocale()) + text.slice(1);
}

/** Short month name of a YYYY-MM text ("Mar" / "mar"). */
export function monthShort(monthText) {
  const [y, m] = monthText.split('-').map(Number);
  return format('monthShort', { month: 'short' }).format(new Date(y, m - 1, 1, 12)).replace('.', '');
}

export function longDate(dateText) {
  return format('long', { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' }).format(noon(dateText));
}

/** Hours as a number in the interface language ("12,5" / "12.5"). */
export function hoursNumber(ms, digits = 1) {
  const key = `${lang}|hours${digits}`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(lang === 'es' ? 'es-ES' : 'en-GB', { minimumFractionDigits: digits, maximumFractionDigits: digits });
    formats.set(key, f);
  }
  return f.format(ms / 3600000);
}

/** A number short enough for a chart's column, in the interface language ("12K" / "12 mil"). */
export function compactNumber(value) {
  const key = `${lang}|compact`;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(lang === 'es' ? 'es-ES' : 'en-GB', { notation: 'compact', maximumFractionDigits: 1 });
    formats.set(key, f);
  }
  return f.format(value);
}

export function mediumDate(dateText) {
  return format('medium', { day: 'numeric', month: 'short', year: 'numeric' }).format(noon(dateText));
}

export function shortDate(dateText) {
  return format('short', { day: 'numeric', month: 'short' }).format(noon(dateText));
}

export function dateTime(ms) {
  return format('dateTime', { day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
}

export function timeOfDay(ms) {
  return format('time', { hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
}

// Dates the user types are written and read in the interface language's own order, whatever
// the system's locale (a date input would follow the system, not the page).
const pad = (n, width = 2) => String(n).padStart(width, '0');

/** The order of day, month and year in date fields, e.g. ['day', 'month', 'year']. */
export function dateOrder() {
  if (orderChoice !== 'auto') return DATE_ORDERS[orderChoice];
  const order = format('numeric', { day: '2-digit', month: '2-digit', year: 'numeric' }).formatToParts(new Date(2026, 11, 20, 12))
    .map((p) => p.type).filter((type) => type === 'day' || type === 'month' || type === 'year');
  return order.length === 3 ? order : DATE_ORDERS.dmy;
}

// Year first is written as in YYYY-MM-DD; the other orders with slashes.
const separatorOf = (order) => (order[0] === 'year' ? '-' : '/');

/** How a date field wants its date written ("mm/dd/yyyy"), with the time after it for timed fields. */
export function datePattern(timed = false) {
  const order = dateOrder();
  const date = order.map((part) => t(`date.${part}`)).join(separatorOf(order));
  return timed ? `${date} ${t('date.time')}` : date;
}

/** A YYYY-MM-DD text as the interface writes dates in fields ("20/12/2026"); '' for none. */
export function numericDate(dateText) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateText || '');
  if (!m) return '';
  const parts = { year: m[1], month: m[2], day: m[3] };
  const order = dateOrder();
  return order.map((type) => parts[type]).join(separatorOf(order));
}

/** Date and time of a moment as the interface writes them in fields ("20/12/2026 14:05"). */
export function numericDateTime(ms) {
  const d = new Date(ms);
  return `${numericDate(`${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`)} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

function validDate(y, m, d) {
  const date = new Date(y, m - 1, d, 12);
  return y >= 1000 && date.getFullYear() === y && date.getMonth() === m - 1 && date.getDate() === d;
}

/**
 * Reads a date typed in the interface language's order (any of / - . or space between the
 * parts) or as YYYY-MM-DD: the YYYY-MM-DD text, '' when the field is empty, null when it is no date.
 */
export function parseDate(text) {
  const clean = String(text ?? '').trim();
  if (!clean) return '';
  let y, m, d;
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(clean);
  if (iso) {
    [y, m, d] = iso.slice(1).map(Number);
  } else {
    const nums = /^(\d{1,4})[/.\- ]+(\d{1,2})[/.\- ]+(\d{1,4})$/.exec(clean);
    if (!nums) return null;
    const parts = {};
    dateOrder().forEach((type, i) => { parts[type] = Number(nums[i + 1]); });
    ({ year: y, month: m, day: d } = parts);
  }
  if (!validDate(y, m, d)) return null;
  return `${pad(y, 4)}-${pad(m)}-${pad(d)}`;
}

/** Reads a date and a time (hh:mm, 24 hours) as local time in ms; NaN when they are none. */
export function parseDateTime(text) {
  const m = /^(.+?)[T ,]+(\d{1,2})[:.](\d{2})$/.exec(String(text ?? '').trim());
  if (!m) return NaN;
  const date = parseDate(m[1]);
  const [h, mi] = [Number(m[2]), Number(m[3])];
  if (!date || h > 23 || mi > 59) return NaN;
  const [y, mo, d] = date.split('-').map(Number);
  return new Date(y, mo - 1, d, h, mi).getTime();
}

/** The message for a number the user typed that was refused (`kind` 'amount' or 'hours'; see parseDecimal). */
export function numberProblem(kind, { error, vars = {} }, currency = '') {
  if (error === 'decimals' && kind === 'amount' && vars.n === 0) return t('amount.decimals0', { currency });
  const max = vars.max !== undefined ? new Intl.NumberFormat(numberLocale(lang)).format(vars.max) : '';
  return t(`${kind}.${error}`, { ...vars, max, currency });
}
